// kelvarin-window: the program's window, started by kelvarin (which answers
// the command line that needs no window itself) with the same arguments.
#include "app/KelvarinApp.h"
#include "platform/Desktop.h"

int main(int argc, char** argv) {
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin"));
    return app.Run(argc, argv);
}
