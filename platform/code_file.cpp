#include "platform/code_file.h"

namespace halvex {

WString CodeFile::FileName() const {
    const std::size_t slash = path_.rfind(u'\\');
    return slash == WString::npos ? path_ : path_.substr(slash + 1);
}

std::optional<std::vector<WString>> FoldersBelow(WStringView root, WStringView path) {
    WString prefix(root);
    if (prefix.empty() || prefix.back() != u'\\') prefix += u'\\';
    if (path.size() <= prefix.size() || ToUpperAscii(path.substr(0, prefix.size())) != ToUpperAscii(prefix))
        return std::nullopt;
    std::vector<WString> folders;
    std::size_t start = prefix.size();
    for (std::size_t slash = path.find(u'\\', start); slash != WStringView::npos;
         start = slash + 1, slash = path.find(u'\\', start)) {
        const WStringView step = path.substr(start, slash - start);
        if (step.empty() || step == u"." || step == u"..") return std::nullopt;
        folders.emplace_back(path.substr(0, slash));
    }
    const WStringView name = path.substr(start);
    if (name == u"." || name == u"..") return std::nullopt;
    return folders;
}

}  // namespace halvex
