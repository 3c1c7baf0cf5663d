#include "frame/KelvarinDoc.h"

#include "res/Resources.h"

namespace kelvarin {

bool CKelvarinDoc::OnNewDocument() {
    m_pathName.clear();
    m_title = GetDocTemplateStrings().docName;
    return true;
}

void CKelvarinDoc::SetPathName(const std::string& path) {
    m_pathName = path;
    m_title = path.substr(path.find_last_of('/') + 1);
}

}  // namespace kelvarin
