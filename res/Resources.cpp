/*
 * Builds the icon PNG paths under the executable folder's icons subfolder, one per size, largest
 * first.
 */
#include "res/Resources.h"

namespace kelvarin {

std::vector<std::string> GetIconFiles(const std::string& executableFolder) {
    std::vector<std::string> files;
    for (int size : {256, 128, 64, 48, 32, 24, 16}) {
        files.push_back(executableFolder + "/icons/kelvarin-" + std::to_string(size) + ".png");
    }
    return files;
}

}  // namespace kelvarin
