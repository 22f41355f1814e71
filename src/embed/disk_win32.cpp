// The disk on Windows, through the wide calls: the ANSI ones would give a
// name like café.txt in the local code page. Names come back as UTF-8, or as
// WTF-8 where they are not valid UTF-16, and paths go to the system as the
// UTF-16 they convert to; a path that is too long for the plain calls goes
// in its verbatim form ("\\?\C:\..."), which lifts the limit of 260.
//
// Each entry is opened once, links followed: that gives its kind, its
// identity for the cycle check and, for a file, the absolute path. The
// absolute path is never derived from the directory's, because a listing
// need not mark a link to a file (wine lists a Unix link to a file as a
// plain file), and only opening the entry tells where it leads.
#if defined(_WIN32)

#include <string.h>

#include <optional>

#include "src/base/merge_sort.h"
#include "src/base/windows_api.h"
#include "src/base/wtf8.h"
#include "src/embed/disk.h"
#include "src/embed/inline_contents.h"

namespace trove {
namespace {

// A handle that `Close` closes when it goes out of scope.
template <BOOL(WINAPI* Close)(HANDLE)>
class Owned {
 public:
  explicit Owned(HANDLE handle) : handle_(handle) {}
  ~Owned() {
    if (handle_ != INVALID_HANDLE_VALUE) Close(handle_);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// An open file or directory.
using Handle = Owned<CloseHandle>;

// An open directory search.
using Search = Owned<FindClose>;

Error last_error() { return Error::os(static_cast<int>(GetLastError())); }

bool starts_with(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

constexpr std::wstring_view kVerbatim = L"\\\\?\\";

// The most units a path passed to the system may have. Longer ones must be
// refused here: wine wraps the length of a longer one around and opens a
// short prefix of it instead.
constexpr size_t kMostUnits = 32767;

Expected<std::wstring> within_limit(std::wstring path) {
  if (path.size() > kMostUnits) return Error::os(ERROR_FILENAME_EXCED_RANGE);
  return path;
}

constexpr std::wstring_view kVerbatimUnc = L"\\\\?\\UNC\\";

// A verbatim path with each "/" that the walk joined its child paths with
// made a backslash, the only separator that the verbatim form takes, and no
// separator doubled where a directory already ended in one.
std::wstring with_backslashes(std::wstring verbatim) {
  std::wstring out(verbatim.substr(0, kVerbatim.size()));
  for (size_t i = kVerbatim.size(); i < verbatim.size(); ++i) {
    wchar_t c = verbatim[i] == L'/' ? L'\\' : verbatim[i];
    if (c == L'\\' && !out.empty() && out.back() == L'\\' && out.size() > kVerbatim.size())
      continue;
    out += c;
  }
  return out;
}

// `path` as the wide calls take it. A path that is not WTF-8, or holds a
// NUL, names nothing, and fails as the system fails an invalid name.
Expected<std::wstring> wide_path(const Path& path) {
  std::optional<std::u16string> units;
  if (path.find('\0') == Path::npos) units = utf16_from_wtf8(path);
  if (!units) return Error::os(ERROR_INVALID_NAME);
  std::wstring wide(as_wide(*units));
  if (starts_with(wide, kVerbatim)) return within_limit(with_backslashes(std::move(wide)));
  if (wide.size() < MAX_PATH) return within_limit(std::move(wide));
  // The verbatim form is absolute and taken as it is, "/" included: made
  // from the full path, which resolves "." and ".." as the plain calls do.
  DWORD room = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (room == 0) return last_error();
  std::wstring full(room, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), room, full.data(), nullptr);
  if (length == 0 || length >= room) return last_error();
  full.resize(length);
  if (starts_with(full, kVerbatim) || starts_with(full, L"\\\\.\\")) return within_limit(full);
  if (starts_with(full, L"\\\\")) return within_limit(std::wstring(kVerbatimUnc) + full.substr(2));
  return within_limit(std::wstring(kVerbatim) + full);
}

// `path` opened for its attributes alone, links followed; directories too.
Expected<HANDLE> open_following(const Path& path) {
  Expected<std::wstring> wide = wide_path(path);
  if (!wide.ok()) return wide.error();
  HANDLE handle = CreateFileW(wide.value().c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return last_error();
  return handle;
}

// The identity of the open directory `handle`: its whole file ID where the
// file system has one (the 64-bit index alone need not be unique on ReFS,
// which Dev Drives use), else the volume serial number and index of `info`.
Identity directory_identity(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.FileId.Identifier);
    memcpy(halves, id.FileId.Identifier, sizeof halves);
    return {id.VolumeSerialNumber, halves[0], halves[1]};
  }
  return {info.dwVolumeSerialNumber, uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow, 0};
}

// A directory, or a file on a disk; anything else (a device or a pipe, which
// wine shows for a Unix link to one) is neither.
Expected<Status> status_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return last_error();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return Status{EntryKind::Directory, directory_identity(handle, info)};
  }
  if (GetFileType(handle) == FILE_TYPE_DISK) return Status{EntryKind::RegularFile, {}};
  return Status{EntryKind::Neither, {}};
}

// The name wine gives the handle's object, "\??\C:\...", for a final path
// that GetFinalPathNameByHandleW of wine 8 cannot give: it fails with
// ERROR_MORE_DATA for any path of MAX_PATH units or more, whatever the
// room. Elsewhere the object's name is a device path, and nothing comes of
// this.
std::optional<std::wstring> object_name(HANDLE handle) {
  struct Name {
    USHORT length;
    USHORT room;
    PWSTR text;
  };
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  if (query == nullptr) return std::nullopt;
  constexpr int kObjectNameInformation = 1;
  std::vector<char> buffer(sizeof(Name) + 65536 + 2);
  ULONG needed = 0;
  if (query(handle, kObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
            &needed) != 0) {
    return std::nullopt;
  }
  const auto* name = reinterpret_cast<const Name*>(buffer.data());
  std::wstring_view text(name->text, name->length / sizeof(wchar_t));
  if (!starts_with(text, L"\\??\\")) return std::nullopt;
  return std::wstring(kVerbatim).append(text.substr(4));
}

// The final path of the open `handle` in its verbatim form.
Expected<std::wstring> final_path(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) {
      DWORD error = GetLastError();
      std::optional<std::wstring> named;
      if (error == ERROR_MORE_DATA) named = object_name(handle);
      if (named) return *named;
      return Error::os(static_cast<int>(error));
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);  // the room needed, terminator included
  }
}

// `path` without its verbatim prefix where the plain form reaches the same
// place: shorter than MAX_PATH ("C:\dir\f", "\\server\share\f").
std::wstring plain_where_it_suffices(std::wstring path) {
  if (starts_with(path, kVerbatimUnc)) {
    std::wstring plain = L"\\\\" + path.substr(kVerbatimUnc.size());
    return plain.size() < MAX_PATH ? plain : path;
  }
  if (starts_with(path, kVerbatim) && path.size() - kVerbatim.size() < MAX_PATH) {
    return path.substr(kVerbatim.size());
  }
  return path;
}

Path from_wide(std::wstring_view wide) { return wtf8_from_utf16(as_utf16(wide)); }

// The search pattern for every entry of the directory `wide`.
std::wstring every_entry_of(std::wstring wide) {
  // "C:" is the current directory of drive C, so nothing is put between.
  bool bare_drive = wide.size() == 2 && wide[1] == L':';
  if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/' && !bare_drive) wide += L'\\';
  return wide + L'*';
}

// The absolute path of the open `handle`, as resolve_absolute gives it.
Expected<Path> absolute_of(HANDLE handle) {
  Expected<std::wstring> final = final_path(handle);
  if (!final.ok()) return final.error();
  return from_wide(plain_where_it_suffices(std::move(final.value())));
}

// The entry `name` at `child`, opened once: its status and, for a file, its
// absolute path. An entry that cannot be opened is neither; a file whose
// path cannot be had here is resolved again by the walk, which reports it.
ListedEntry open_entry(const Path& child, std::string_view name) {
  Expected<HANDLE> opened = open_following(child);
  if (!opened.ok()) return {name, EntryKind::Neither, true, {}};
  Handle handle(opened.value());
  Expected<Status> status = status_of(handle.get());
  if (!status.ok()) return {name, EntryKind::Neither, true, {}};
  ListedEntry entry{name, status.value().kind, true, status.value().identity};
  if (entry.kind == EntryKind::RegularFile) {
    Expected<Path> absolute = absolute_of(handle.get());
    if (absolute.ok()) entry.absolute = std::move(absolute.value());
  }
  return entry;
}

// The next chunk of the open file `handle`.
Expected<size_t> read_chunk_of(HANDLE handle, char* chunk, size_t room) {
  DWORD got = 0;
  if (!ReadFile(handle, chunk, static_cast<DWORD>(room), &got, nullptr)) return last_error();
  return static_cast<size_t>(got);
}

}  // namespace

Expected<NameList> read_sorted_names(const Path& path) {
  Expected<std::wstring> wide = wide_path(path);
  if (!wide.ok()) return wide.error();
  WIN32_FIND_DATAW found;
  HANDLE first = FindFirstFileExW(every_entry_of(wide.value()).c_str(), FindExInfoBasic, &found,
                                  FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  NameList list;
  if (first == INVALID_HANDLE_VALUE) {
    // A drive's top holds no "." or "..": when it is empty, nothing matches.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return list;
    return last_error();
  }
  Search search(first);
  std::vector<ListedName> names;
  do {
    std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    Path bytes = from_wide(name);
    names.push_back({list.bytes.size(), bytes.size()});
    list.bytes.insert(list.bytes.end(), bytes.c_str(), bytes.c_str() + bytes.size() + 1);
  } while (FindNextFileW(first, &found));
  if (GetLastError() != ERROR_NO_MORE_FILES) return last_error();
  merge_sort(names, [&](const ListedName& a, const ListedName& b) {
    return name_in(list, a) < name_in(list, b);
  });
  list.names = std::move(names);
  return list;
}

Expected<Listing> list_entries(const Path& path, const std::vector<std::string>* /*mounts*/) {
  Expected<NameList> names = read_sorted_names(path);
  if (!names.ok()) return names.error();
  Listing listed{std::move(names.value()), {}};
  listed.entries.reserve(listed.names.names.size());
  for (const ListedName& name : listed.names.names) {
    std::string_view bytes = name_in(listed.names, name);
    listed.entries.push_back(open_entry(child_path(path, bytes), bytes));
  }
  return listed;
}

Expected<Status> query_status(const Path& path) {
  Expected<HANDLE> opened = open_following(path);
  if (!opened.ok()) return opened.error();
  Handle handle(opened.value());
  return status_of(handle.get());
}

Expected<Path> resolve_absolute(const Path& path) {
  Expected<HANDLE> opened = open_following(path);
  if (!opened.ok()) return opened.error();
  Handle handle(opened.value());
  return absolute_of(handle.get());
}

std::optional<Path> resolve_entry_prefix(const Path& /*path*/) { return std::nullopt; }

bool joins_within_limit(const Path& /*prefix*/, std::string_view /*name*/) { return false; }

// Windows' mount points are reparse points, and each entry is opened anyway.
MountTable read_mount_table() { return {}; }

Expected<std::string> read_file(const Path& path) {
  Expected<std::wstring> wide = wide_path(path);
  if (!wide.ok()) return wide.error();
  Handle file(CreateFileW(wide.value().c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return last_error();
  // The entry may have changed since the walk saw a regular file: a device
  // or a pipe is refused before any read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) return Error::refusal("not a regular file");
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size)) return last_error();
  const auto bytes = static_cast<uint64_t>(size.QuadPart);
  if (bytes > kMaxInlineSize) return too_large(bytes);
  return read_contents(
      bytes, [&](char* chunk, size_t room) { return read_chunk_of(file.get(), chunk, room); });
}

// The longest path the wide calls take, in the verbatim form.
const size_t kLongestPath = kMostUnits;
const char* const kPathLengthUnit = "UTF-16 code units";

size_t system_length(const Path& path) { return utf16_length(path); }

void advise_large_pages(std::string& /*out*/) {}

}  // namespace trove

#endif  // _WIN32
