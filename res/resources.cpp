#include "res/resources.h"

#include <string>

namespace halvex {
namespace embedded {

struct File {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

extern const File kFiles[];
extern const std::size_t kFileCount;

}  // namespace embedded

std::span<const uint8_t> FindEmbeddedFile(std::string_view name) {
    for (std::size_t i = 0; i < embedded::kFileCount; ++i) {
        const embedded::File& file = embedded::kFiles[i];
        if (name == file.name) return {file.data, file.size};
    }
    return {};
}

namespace {

std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

ResourceScriptResult ParseEmbeddedScript() {
    std::span<const uint8_t> script = FindEmbeddedFile("halvexupdate.rc");
    ResourceIncludeReader readInclude = [](std::string_view name) -> std::optional<std::string> {
        std::span<const uint8_t> bytes = FindEmbeddedFile(name);
        if (bytes.data() == nullptr) return std::nullopt;
        return std::string(AsText(bytes));
    };
    return ParseResourceScript(AsText(script), "halvexupdate.rc", readInclude);
}

}  // namespace

const ResourceScriptResult& EmbeddedResourceScript() {
    static const ResourceScriptResult parsed = ParseEmbeddedScript();  // once, thread-safe
    return parsed;
}

const DialogTemplate* FindEmbeddedDialogTemplate(int id) {
    const ResourceScriptResult& parsed = EmbeddedResourceScript();
    return parsed.ok ? parsed.script.FindDialog(id) : nullptr;
}

std::span<const uint8_t> FindResourceData(ResourceKind kind, int id) {
    const ResourceScriptResult& parsed = EmbeddedResourceScript();
    if (!parsed.ok) return {};
    const ResourceFile* file = parsed.script.FindFile(kind, id);
    if (!file) return {};
    return FindEmbeddedFile(file->fileName);
}

}  // namespace halvex
