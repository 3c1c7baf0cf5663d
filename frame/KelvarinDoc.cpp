#include "frame/KelvarinDoc.h"

#include "records/StorageLocations.h"
#include "res/Resources.h"

namespace kelvarin {

bool CKelvarinDoc::OnNewDocument() {
    m_pathName.clear();
    m_title = GetDocTemplateStrings().docName;
    return true;
}

void CKelvarinDoc::SetPathName(const std::string& path) {
    m_pathName = path;
    m_title = FileNameOf(path);
}

}  // namespace kelvarin
