// kelvarin: DOT driver medical examinations.
#include "app/KelvarinApp.h"
#include "platform/Desktop.h"

int main(int argc, char** argv) {
    kelvarin::CKelvarinApp app(kelvarin::platform::CreateGtkDesktop("io.ostrowen.Kelvarin"));
    return app.Run(argc, argv);
}
