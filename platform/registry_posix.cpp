#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "platform/settings.h"

namespace halvex {

// One open store: a database connection of one root. Handles opened below a handle
// share its connection; the mutex makes every operation (often a transaction of
// several statements) whole, so two threads may use one handle.
struct RegistryStore {
    sqlite3* db = nullptr;
    bool writable = false;
    std::string bootId;
    std::mutex mutex;

    ~RegistryStore() { sqlite3_close_v2(db); }
};

struct RegistryKeyObject {
    std::shared_ptr<RegistryStore> store;  // none for a predefined root handle
    RegistryRoot root = RegistryRoot::CurrentUser;
    int64_t id = 0;
    bool isVolatile = false;
    bool mayWrite = false;
};

namespace {

// Another process (a second program, halvex-reg) holds a store's lock only for a short
// write; a store locked longer than this counts as unusable.
constexpr int kBusyTimeoutMs = 5000;
constexpr int64_t kRootKeyId = 1;

RegistryKeyObject gLocalMachine{nullptr, RegistryRoot::LocalMachine};
RegistryKeyObject gCurrentUser{nullptr, RegistryRoot::CurrentUser};

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS registry_keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"    // as it was made
    " folded TEXT NOT NULL,"  // ASCII upper case, for the lookup
    " boot TEXT,"             // boot id of a volatile key; NULL for a lasting one
    " UNIQUE(parent, folded));"
    "CREATE TABLE IF NOT EXISTS registry_values("
    " key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, folded));"
    // The root key of the store and "SOFTWARE" below it, which every system has.
    "INSERT OR IGNORE INTO registry_keys(id, parent, name, folded, boot) VALUES(1, NULL, '', '', NULL);"
    "INSERT OR IGNORE INTO registry_keys(parent, name, folded, boot)"
    " VALUES(1, 'SOFTWARE', 'SOFTWARE', NULL);";

int ErrorFromSqlite(int rc) {
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return kErrorSuccess;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return kErrorBadDb;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return kErrorAccessDenied;
    default: return kErrorRegistryIo;  // locked (SQLITE_BUSY), I/O, full disk, ...
    }
}

std::string BootId() {
    if (auto id = settings::Get("HALVEX_BOOT_ID")) return *id;
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

std::string StorePath(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? settings::MachineRegistryPath() : settings::UserRegistryPath();
}

// A prepared statement; names and data are bound, never written into the text.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int index, int64_t value) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, index, value);
    }
    void Bind(int index, WStringView text) {
        // An empty view may have no data pointer, which SQLite would bind as NULL.
        const char16_t* data = text.empty() ? u"" : text.data();
        if (rc_ == SQLITE_OK)
            rc_ = sqlite3_bind_text16(stmt_, index, data, static_cast<int>(text.size() * 2), SQLITE_TRANSIENT);
    }
    void Bind(int index, const std::string& text) {
        if (rc_ == SQLITE_OK)
            rc_ = sqlite3_bind_text(stmt_, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void BindNull(int index) {
        if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_null(stmt_, index);
    }
    void BindBlob(int index, const void* data, uint32_t bytes) {
        if (rc_ != SQLITE_OK) return;
        rc_ = bytes == 0 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                         : sqlite3_bind_blob(stmt_, index, data, static_cast<int>(bytes), SQLITE_TRANSIENT);
    }

    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() {
        if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE) return rc_;
        rc_ = sqlite3_step(stmt_);
        return rc_;
    }

    int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
    bool IsNull(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string Utf8(int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    WString Text(int column) {
        const auto* text = static_cast<const char16_t*>(sqlite3_column_text16(stmt_, column));
        return text ? WString(text, static_cast<std::size_t>(sqlite3_column_bytes16(stmt_, column)) / 2) : WString();
    }
    std::vector<uint8_t> Blob(int column) {
        const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
        return data ? std::vector<uint8_t>(data, data + sqlite3_column_bytes(stmt_, column)) : std::vector<uint8_t>();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

// One write transaction, taken at once (BEGIN IMMEDIATE); rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {}
    ~Transaction() {
        if (active_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    int Begin() {
        int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        active_ = rc == SQLITE_OK;
        return ErrorFromSqlite(rc);
    }
    int Commit() {
        int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) active_ = false;
        return ErrorFromSqlite(rc);
    }

private:
    sqlite3* db_;
    bool active_ = false;
};

bool IsStale(Statement& row, int bootColumn, const std::string& bootId) {
    return !row.IsNull(bootColumn) && row.Utf8(bootColumn) != bootId;
}

// The store's path with its folder resolved, so that SQLITE_OPEN_NOFOLLOW (which
// refuses a link anywhere in the path) refuses only a link planted at the store file
// itself, not a folder of the user's that is reached through a link. Empty when the
// folder does not exist.
std::string ResolvedPath(const std::string& path) {
    const std::filesystem::path file(path);
    char folder[PATH_MAX];
    const std::string parent = file.parent_path().empty() ? "." : file.parent_path().string();
    if (realpath(parent.c_str(), folder) == nullptr) return std::string();
    return std::string(folder) + "/" + file.filename().string();
}

// A store may be written when its file and its folder (for the journal) may be, as the
// file system says: asked without taking the store's write lock, which another process
// may hold for a moment.
bool MayWrite(const std::string& path) {
    return access(path.c_str(), R_OK | W_OK) == 0 &&
           access(std::filesystem::path(path).parent_path().c_str(), W_OK | X_OK) == 0;
}

// Sets up the tables of a store opened for writing and drops the volatile keys of other
// boots, once per store file and boot in the process, and only when there is anything
// to do: a store in order is only read, so its write lock is not taken for nothing.
int SetUpStore(RegistryStore& store, const std::string& path) {
    static std::mutex mutex;
    static std::set<std::tuple<std::string, dev_t, ino_t, std::string>> done;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return kErrorRegistryIo;
    const auto id = std::make_tuple(path, info.st_dev, info.st_ino, store.bootId);
    std::lock_guard lock(mutex);
    if (done.count(id) != 0) return kErrorSuccess;

    bool needed = true;
    {
        Statement tables(store.db,
                         "SELECT count(*) FROM sqlite_master WHERE type = 'table'"
                         " AND name IN ('registry_keys', 'registry_values')");
        int rc = tables.Step();
        if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
        if (tables.Int(0) == 2) {
            Statement check(store.db,
                            "SELECT EXISTS(SELECT 1 FROM registry_keys WHERE boot IS NOT NULL AND boot <> ?1)"
                            " OR NOT EXISTS(SELECT 1 FROM registry_keys WHERE id = 1)");
            check.Bind(1, store.bootId);
            if (rc = check.Step(); rc != SQLITE_ROW) return ErrorFromSqlite(rc);
            needed = check.Int(0) != 0;
        }
    }
    if (needed) {
        Transaction transaction(store.db);
        if (int error = transaction.Begin(); error != kErrorSuccess) return error;
        int rc = sqlite3_exec(store.db, kSchema, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return ErrorFromSqlite(rc);
        Statement purge(store.db, "DELETE FROM registry_keys WHERE boot IS NOT NULL AND boot <> ?1");
        purge.Bind(1, store.bootId);
        if (rc = purge.Step(); rc != SQLITE_DONE) return ErrorFromSqlite(rc);
        if (int error = transaction.Commit(); error != kErrorSuccess) return error;
    }
    done.insert(id);
    return kErrorSuccess;
}

int Connect(RegistryStore& store, const std::string& path, int flags) {
    sqlite3_close_v2(store.db);
    store.db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &store.db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_busy_timeout(store.db, kBusyTimeoutMs);
    return sqlite3_exec(store.db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
}

// SQLITE_ROW when the store holds its root key.
int ProbeRoot(RegistryStore& store) {
    Statement probe(store.db, "SELECT id FROM registry_keys WHERE id = ?1");
    probe.Bind(1, kRootKeyId);
    return probe.Step();
}

// Opens the store of `root`; for writing it is made when missing and set up.
int OpenStore(RegistryRoot root, bool forWriting, std::shared_ptr<RegistryStore>& out) {
    std::string path = StorePath(root);
    auto store = std::make_shared<RegistryStore>();
    store->bootId = BootId();
    if (forWriting) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    }
    path = ResolvedPath(path);
    if (path.empty()) return forWriting ? kErrorAccessDenied : kErrorFileNotFound;
    int rc = Connect(*store, path, forWriting ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY);
    if ((rc & 0xFF) == SQLITE_CANTOPEN) return forWriting ? kErrorAccessDenied : kErrorFileNotFound;
    if (rc != SQLITE_OK) return ErrorFromSqlite(rc);

    if (forWriting) {
        // SQLite falls back to reading a file it may not write.
        if (sqlite3_db_readonly(store->db, "main") == 1 || !MayWrite(path)) return kErrorAccessDenied;
        if (int error = SetUpStore(*store, path); error != kErrorSuccess) return error;
    } else {
        rc = ProbeRoot(*store);
        if (sqlite3_extended_errcode(store->db) == SQLITE_READONLY_ROLLBACK) {
            // A write cut short by a crash left a hot journal, which only a connection
            // that may write can roll back: one is made for that (never creating the
            // store), then the store is read as usual.
            rc = Connect(*store, path, SQLITE_OPEN_READWRITE);
            if (rc == SQLITE_OK) rc = ProbeRoot(*store);
        }
        if (rc == SQLITE_DONE) return kErrorFileNotFound;
        if (rc != SQLITE_ROW) {
            // A readable database without our tables holds no keys.
            return (rc & 0xFF) == SQLITE_ERROR ? kErrorFileNotFound : ErrorFromSqlite(rc);
        }
    }
    store->writable = forWriting;
    out = std::move(store);
    return kErrorSuccess;
}

// "A\B\C" -> its parts; false when a part is empty. An empty path has no parts.
bool SplitPath(WStringView path, std::vector<WStringView>& parts) {
    parts.clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find(u'\\', start);
        WStringView part = path.substr(start, end == WStringView::npos ? WStringView::npos : end - start);
        if (part.empty()) return false;
        parts.push_back(part);
        if (end == WStringView::npos) return true;
        start = end + 1;
    }
}

bool WantsWrite(uint32_t access) { return (access & (kKeySetValue | kKeyCreateSubKey)) != 0; }

// The store and the starting key of an open or create below `parent`.
int StartAt(RegistryKey parent, bool forWriting, RegistryKeyObject& start) {
    if (parent == nullptr) return kErrorInvalidHandle;
    start.root = parent->root;
    if (parent->store == nullptr) {  // a predefined root handle
        start.id = kRootKeyId;
        start.isVolatile = false;
        return OpenStore(parent->root, forWriting, start.store);
    }
    if (forWriting && !parent->store->writable) return kErrorAccessDenied;
    start.store = parent->store;
    start.id = parent->id;
    start.isVolatile = parent->isVolatile;
    return kErrorSuccess;
}

bool IsOpenKey(RegistryKey key) { return key != nullptr && key->store != nullptr; }

}  // namespace

RegistryKey RegistryRootKey(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? &gLocalMachine : &gCurrentUser;
}

int RegistryOpenKey(RegistryKey parent, WStringView subKey, uint32_t access, RegistryKey* result) {
    if (result == nullptr) return kErrorInvalidHandle;
    *result = nullptr;
    std::vector<WStringView> parts;
    if (!SplitPath(subKey, parts)) return kErrorBadPathname;
    auto key = std::make_unique<RegistryKeyObject>();
    if (int error = StartAt(parent, WantsWrite(access), *key); error != kErrorSuccess) return error;

    std::lock_guard lock(key->store->mutex);
    for (WStringView part : parts) {
        Statement find(key->store->db, "SELECT id, boot FROM registry_keys WHERE parent = ?1 AND folded = ?2");
        find.Bind(1, key->id);
        find.Bind(2, WStringView(ToUpperAscii(part)));
        int rc = find.Step();
        if (rc == SQLITE_DONE) return kErrorFileNotFound;
        if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
        if (IsStale(find, 1, key->store->bootId)) return kErrorFileNotFound;
        key->id = find.Int(0);
        key->isVolatile = !find.IsNull(1);
    }
    key->mayWrite = WantsWrite(access);
    *result = key.release();
    return kErrorSuccess;
}

int RegistryCreateKey(RegistryKey parent, WStringView subKey, uint32_t options, uint32_t access,
                      RegistryKey* result) {
    if (result == nullptr) return kErrorInvalidHandle;
    *result = nullptr;
    std::vector<WStringView> parts;
    if (!SplitPath(subKey, parts)) return kErrorBadPathname;
    auto key = std::make_unique<RegistryKeyObject>();
    if (int error = StartAt(parent, true, *key); error != kErrorSuccess) return error;
    const bool makeVolatile = (options & kRegOptionVolatile) != 0;
    RegistryStore& store = *key->store;

    std::lock_guard lock(store.mutex);
    Transaction transaction(store.db);
    if (int error = transaction.Begin(); error != kErrorSuccess) return error;
    for (WStringView part : parts) {
        const WString folded = ToUpperAscii(part);
        {
            Statement find(store.db, "SELECT id, boot FROM registry_keys WHERE parent = ?1 AND folded = ?2");
            find.Bind(1, key->id);
            find.Bind(2, WStringView(folded));
            int rc = find.Step();
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) return ErrorFromSqlite(rc);
            if (rc == SQLITE_ROW && !IsStale(find, 1, store.bootId)) {
                key->id = find.Int(0);
                key->isVolatile = !find.IsNull(1);
                continue;
            }
            if (rc == SQLITE_ROW) {  // a volatile key of an earlier boot: it is gone
                Statement drop(store.db, "DELETE FROM registry_keys WHERE id = ?1");
                drop.Bind(1, find.Int(0));
                if (rc = drop.Step(); rc != SQLITE_DONE) return ErrorFromSqlite(rc);
            }
        }
        // Every key this call makes gets the options of the call.
        if (key->isVolatile && !makeVolatile) return kErrorChildMustBeVolatile;
        Statement insert(store.db, "INSERT INTO registry_keys(parent, name, folded, boot) VALUES(?1, ?2, ?3, ?4)");
        insert.Bind(1, key->id);
        insert.Bind(2, part);
        insert.Bind(3, WStringView(folded));
        if (makeVolatile) insert.Bind(4, store.bootId);
        else insert.BindNull(4);
        if (int rc = insert.Step(); rc != SQLITE_DONE) return ErrorFromSqlite(rc);
        key->id = sqlite3_last_insert_rowid(store.db);
        key->isVolatile = makeVolatile;
    }
    if (int error = transaction.Commit(); error != kErrorSuccess) return error;
    key->mayWrite = WantsWrite(access);
    *result = key.release();
    return kErrorSuccess;
}

int RegistryQueryValue(RegistryKey key, WStringView valueName, uint32_t* type, void* data,
                       uint32_t* dataBytes) {
    if (!IsOpenKey(key)) return kErrorInvalidHandle;
    if (data != nullptr && dataBytes == nullptr) return kErrorInvalidHandle;
    std::lock_guard lock(key->store->mutex);
    Statement query(key->store->db, "SELECT type, data FROM registry_values WHERE key = ?1 AND folded = ?2");
    query.Bind(1, key->id);
    query.Bind(2, WStringView(ToUpperAscii(valueName)));
    int rc = query.Step();
    if (rc == SQLITE_DONE) return kErrorFileNotFound;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc);
    const std::vector<uint8_t> stored = query.Blob(1);
    const auto size = static_cast<uint32_t>(stored.size());
    if (type != nullptr) *type = static_cast<uint32_t>(query.Int(0));
    if (data != nullptr && size > *dataBytes) {
        *dataBytes = size;
        return kErrorMoreData;
    }
    if (data != nullptr && size > 0) std::memcpy(data, stored.data(), size);
    if (dataBytes != nullptr) *dataBytes = size;
    return kErrorSuccess;
}

int RegistrySetValue(RegistryKey key, WStringView valueName, uint32_t type, const void* data,
                     uint32_t dataBytes) {
    if (!IsOpenKey(key)) return kErrorInvalidHandle;
    if (!key->mayWrite) return kErrorAccessDenied;
    if (data == nullptr && dataBytes != 0) return kErrorInvalidHandle;
    RegistryStore& store = *key->store;
    std::lock_guard lock(store.mutex);
    Transaction transaction(store.db);
    if (int error = transaction.Begin(); error != kErrorSuccess) return error;
    Statement upsert(store.db,
                     "INSERT INTO registry_values(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                     " ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.Bind(1, key->id);
    upsert.Bind(2, valueName);
    upsert.Bind(3, WStringView(ToUpperAscii(valueName)));
    upsert.Bind(4, static_cast<int64_t>(type));
    upsert.BindBlob(5, data, dataBytes);
    if (int rc = upsert.Step(); rc != SQLITE_DONE) return ErrorFromSqlite(rc);
    return transaction.Commit();
}

int RegistryCloseKey(RegistryKey key) {
    if (key == nullptr) return kErrorInvalidHandle;
    if (key == &gLocalMachine || key == &gCurrentUser) return kErrorSuccess;
    delete key;
    return kErrorSuccess;
}

int RegistryEnumKeys(RegistryKey key, std::vector<WString>& names) {
    names.clear();
    if (!IsOpenKey(key)) return kErrorInvalidHandle;
    std::lock_guard lock(key->store->mutex);
    Statement list(key->store->db, "SELECT name, boot FROM registry_keys WHERE parent = ?1 ORDER BY folded");
    list.Bind(1, key->id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW)
        if (!IsStale(list, 1, key->store->bootId)) names.push_back(list.Text(0));
    return rc == SQLITE_DONE ? kErrorSuccess : ErrorFromSqlite(rc);
}

int RegistryEnumValues(RegistryKey key, std::vector<RegistryValue>& values) {
    values.clear();
    if (!IsOpenKey(key)) return kErrorInvalidHandle;
    std::lock_guard lock(key->store->mutex);
    Statement list(key->store->db, "SELECT name, type, data FROM registry_values WHERE key = ?1 ORDER BY folded");
    list.Bind(1, key->id);
    int rc;
    while ((rc = list.Step()) == SQLITE_ROW)
        values.push_back({list.Text(0), static_cast<uint32_t>(list.Int(1)), list.Blob(2)});
    return rc == SQLITE_DONE ? kErrorSuccess : ErrorFromSqlite(rc);
}

}  // namespace halvex
