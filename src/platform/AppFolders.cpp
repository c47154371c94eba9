#include "platform/AppFolders.h"

#include <QByteArray>
#include <QFileInfo>

#include <dlfcn.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/NamedFiles.h"

namespace {

const char kFoldersSchema[] = "org.gnome.desktop.app-folders";
const char kFolderSchema[] = "org.gnome.desktop.app-folders.folder";
const char kFoldersPath[] = "/org/gnome/desktop/app-folders/folders/";

// The few functions of GIO (and of the GLib and GObject it brings) that the folders need, found
// in the library loaded at run time; no declaration of GIO's own is used, so the program builds
// and starts without it.
struct Gio {
  using Ptr = void*;
  Ptr (*schemaSourceGetDefault)() = nullptr;
  Ptr (*schemaSourceLookup)(Ptr, const char*, int) = nullptr;
  void (*schemaUnref)(Ptr) = nullptr;
  const char* (*schemaGetPath)(Ptr) = nullptr;
  int (*schemaHasKey)(Ptr, const char*) = nullptr;
  Ptr (*schemaGetKey)(Ptr, const char*) = nullptr;
  void (*schemaKeyUnref)(Ptr) = nullptr;
  Ptr (*schemaKeyGetValueType)(Ptr) = nullptr;
  char* (*variantTypeDupString)(Ptr) = nullptr;
  Ptr (*settingsNewFull)(Ptr, Ptr, const char*) = nullptr;
  char** (*getStrv)(Ptr, const char*) = nullptr;
  int (*setStrv)(Ptr, const char*, const char* const*) = nullptr;
  int (*setString)(Ptr, const char*, const char*) = nullptr;
  int (*setBoolean)(Ptr, const char*, int) = nullptr;
  void (*reset)(Ptr, const char*) = nullptr;
  void (*sync)() = nullptr;
  Ptr (*backendGetDefault)() = nullptr;
  const char* (*typeNameFromInstance)(Ptr) = nullptr;
  void (*objectUnref)(Ptr) = nullptr;
  void (*strfreev)(char**) = nullptr;
  void (*free)(void*) = nullptr;

  bool loaded = false;
};

template <typename F>
bool Resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  return function != nullptr;
}

const Gio& LoadedGio() {
  static const Gio gio = [] {
    Gio g;
    // Never unloaded: GObject types cannot be.
    void* library = ::dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return g;
    g.loaded = Resolve(library, "g_settings_schema_source_get_default", g.schemaSourceGetDefault) &&
               Resolve(library, "g_settings_schema_source_lookup", g.schemaSourceLookup) &&
               Resolve(library, "g_settings_schema_unref", g.schemaUnref) &&
               Resolve(library, "g_settings_schema_get_path", g.schemaGetPath) &&
               Resolve(library, "g_settings_schema_has_key", g.schemaHasKey) &&
               Resolve(library, "g_settings_schema_get_key", g.schemaGetKey) &&
               Resolve(library, "g_settings_schema_key_unref", g.schemaKeyUnref) &&
               Resolve(library, "g_settings_schema_key_get_value_type", g.schemaKeyGetValueType) &&
               Resolve(library, "g_variant_type_dup_string", g.variantTypeDupString) &&
               Resolve(library, "g_settings_new_full", g.settingsNewFull) &&
               Resolve(library, "g_settings_get_strv", g.getStrv) &&
               Resolve(library, "g_settings_set_strv", g.setStrv) &&
               Resolve(library, "g_settings_set_string", g.setString) &&
               Resolve(library, "g_settings_set_boolean", g.setBoolean) &&
               Resolve(library, "g_settings_reset", g.reset) && Resolve(library, "g_settings_sync", g.sync) &&
               Resolve(library, "g_settings_backend_get_default", g.backendGetDefault) &&
               Resolve(library, "g_type_name_from_instance", g.typeNameFromInstance) &&
               Resolve(library, "g_object_unref", g.objectUnref) && Resolve(library, "g_strfreev", g.strfreev) &&
               Resolve(library, "g_free", g.free);
    return g;
  }();
  return gio;
}

// A reference GIO gave us, released with `release`.
struct GioRef {
  void* p = nullptr;
  void (*release)(void*) = nullptr;
  GioRef() = default;
  GioRef(void* pointer, void (*releaser)(void*)) : p(pointer), release(releaser) {}
  GioRef(const GioRef&) = delete;
  GioRef& operator=(const GioRef&) = delete;
  GioRef(GioRef&& other) noexcept : p(other.p), release(other.release) { other.p = nullptr; }
  GioRef& operator=(GioRef&& other) noexcept {
    std::swap(p, other.p);
    std::swap(release, other.release);
    return *this;
  }
  ~GioRef() {
    if (p && release) release(p);
  }
  explicit operator bool() const { return p != nullptr; }
};

// Whether `schema` has each key with its value type ("as", "s", "b"): a changed schema would make
// GIO abort on a call of the wrong type.
bool HasKeys(const Gio& gio, void* schema, std::initializer_list<std::pair<const char*, const char*>> keys) {
  for (const auto& [name, type] : keys) {
    if (!gio.schemaHasKey(schema, name)) return false;
    GioRef key(gio.schemaGetKey(schema, name), gio.schemaKeyUnref);
    if (!key) return false;
    char* found = gio.variantTypeDupString(gio.schemaKeyGetValueType(key.p));
    const bool same = found && qstrcmp(found, type) == 0;
    gio.free(found);
    if (!same) return false;
  }
  return true;
}

// A settings store that keeps what is written: not GIO's stand-in that forgets it, and for dconf
// a session bus to carry the writes (without one every write would end in a warning).
bool LastingBackend(const Gio& gio) {
  GioRef backend(gio.backendGetDefault(), gio.objectUnref);
  if (!backend) return false;
  const QByteArray type = gio.typeNameFromInstance(backend.p);
  if (type == "GMemorySettingsBackend" || type == "GNullSettingsBackend") return false;
  if (type == "DConfSettingsBackend") {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && ExistsAt(runtime + QStringLiteral("/bus")));
  }
  return true;
}

// The user's folder settings, opened when every part is there.
struct FolderSettings {
  const Gio& gio;
  GioRef folders;       // org.gnome.desktop.app-folders
  GioRef folderSchema;  // its relocatable folder schema

  static std::unique_ptr<FolderSettings> Open() {
    const Gio& gio = LoadedGio();
    if (!gio.loaded) return nullptr;
    void* source = gio.schemaSourceGetDefault();  // not a reference of ours
    if (!source) return nullptr;
    GioRef foldersSchema(gio.schemaSourceLookup(source, kFoldersSchema, 1), gio.schemaUnref);
    GioRef folderSchema(gio.schemaSourceLookup(source, kFolderSchema, 1), gio.schemaUnref);
    // GIO aborts on a fixed path for a relocatable schema and the other way round.
    if (!foldersSchema || !folderSchema || !gio.schemaGetPath(foldersSchema.p) || gio.schemaGetPath(folderSchema.p))
      return nullptr;
    if (!HasKeys(gio, foldersSchema.p, {{"folder-children", "as"}}) ||
        !HasKeys(gio, folderSchema.p, {{"name", "s"}, {"translate", "b"}, {"apps", "as"}}))
      return nullptr;
    if (!LastingBackend(gio)) return nullptr;
    auto settings = std::make_unique<FolderSettings>(FolderSettings{gio, {}, std::move(folderSchema)});
    settings->folders = GioRef(gio.settingsNewFull(foldersSchema.p, nullptr, nullptr), gio.objectUnref);
    if (!settings->folders) return nullptr;
    return settings;
  }

  GioRef folder(const QString& id) const {
    const QByteArray path = QByteArray(kFoldersPath) + id.toUtf8() + '/';
    return GioRef(gio.settingsNewFull(folderSchema.p, nullptr, path.constData()), gio.objectUnref);
  }

  QStringList strings(void* settings, const char* key) const {
    QStringList list;
    char** values = gio.getStrv(settings, key);
    for (char** v = values; v && *v; ++v) list << QString::fromUtf8(*v);
    gio.strfreev(values);
    return list;
  }

  bool setStrings(void* settings, const char* key, const QStringList& list) const {
    std::vector<QByteArray> bytes;
    for (const QString& s : list) bytes.push_back(s.toUtf8());
    std::vector<const char*> values;
    for (const QByteArray& b : bytes) values.push_back(b.constData());
    values.push_back(nullptr);
    return gio.setStrv(settings, key, values.data()) != 0;
  }
};

// Folder ids are path elements of the settings: letters, digits, "-", "_" and ".".
bool IsFolderId(const QString& id) {
  if (id.isEmpty()) return false;
  for (const QChar c : id)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('-') && c != QLatin1Char('_') &&
        c != QLatin1Char('.'))
      return false;
  return true;
}

}  // namespace

QStringList MergedFolderApps(const QStringList& current, const QString& ownPrefix, const QStringList& items) {
  QStringList apps;
  for (const QString& app : current)
    if ((!app.startsWith(ownPrefix) || items.contains(app)) && !apps.contains(app)) apps << app;
  for (const QString& item : items)
    if (!apps.contains(item)) apps << item;
  return apps;
}

bool SyncAppFolder(const QString& id, const QString& name, const QString& ownPrefix, const QStringList& items) {
  if (!IsFolderId(id) || ownPrefix.isEmpty()) return false;
  const std::unique_ptr<FolderSettings> settings = FolderSettings::Open();
  if (!settings) return false;
  const Gio& gio = settings->gio;
  QStringList children = settings->strings(settings->folders.p, "folder-children");
  const bool listed = children.contains(id);
  if (!listed && items.isEmpty()) return true;
  GioRef folder = settings->folder(id);
  if (!folder) return false;
  const QStringList apps = MergedFolderApps(listed ? settings->strings(folder.p, "apps") : QStringList(), ownPrefix, items);
  bool ok = true;
  if (apps.isEmpty()) {
    children.removeAll(id);
    ok = settings->setStrings(settings->folders.p, "folder-children", children);
    for (const char* key : {"name", "translate", "apps"}) gio.reset(folder.p, key);
  } else {
    // A name the user gave the folder since stays.
    if (!listed) ok = gio.setString(folder.p, "name", name.toUtf8().constData()) && gio.setBoolean(folder.p, "translate", 0);
    ok = ok && settings->setStrings(folder.p, "apps", apps);
    // Listed last, so the shell finds the folder whole.
    if (ok && !listed) ok = settings->setStrings(settings->folders.p, "folder-children", children << id);
  }
  // Written before the program goes on (and maybe ends).
  gio.sync();
  return ok;
}
