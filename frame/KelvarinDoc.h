// CKelvarinDoc: the one document. It holds its title and path only; the record
// itself lives in the form page and is never marked modified here.
#pragma once

#include <string>

namespace kelvarin {

class CKelvarinDoc {
  public:
    // Starts a new document: an empty path name, the default title.
    bool OnNewDocument();
    // Takes a file named on the command line as the document's path; its name becomes the title.
    void SetPathName(const std::string& path);

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetPathName() const { return m_pathName; }

  private:
    std::string m_title;
    std::string m_pathName;
};

}  // namespace kelvarin
