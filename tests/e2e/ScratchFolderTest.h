#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/gtk/GtkPrinting.h"

namespace kelvarin::e2e {

// A test with a scratch folder of its own (m_folder), removed with all it holds
// afterwards, and no print-preview hook left behind for the next test.
class ScratchFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gchar* dir = g_dir_make_tmp("kelvarin-e2e-XXXXXX", nullptr);
        ASSERT_NE(dir, nullptr);
        m_folder = dir;
        g_free(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!m_folder.empty()) {
            std::filesystem::remove_all(m_folder, ignored);
        }
        platform::gtk::SetPreviewShownHookForTesting({});
    }
    std::string m_folder;
};

}  // namespace kelvarin::e2e
