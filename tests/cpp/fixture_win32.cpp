// The fixture on Windows. Under wine, links and fifos are made by the Unix
// programs (wine runs them), since wine's CreateSymbolicLinkW creates
// nothing, and trees are removed by rm, which never follows a link out of
// the tree.
#if defined(_WIN32)

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "src/base/windows_api.h"
#include "src/base/wtf8.h"
#include "tests/cpp/fixture.h"

namespace trove::testing {
namespace {

// Provides the temporary trees, deep trees and program runner through the Win32 API, with failed
// setup calls thrown as exceptions that carry GetLastError. Names arrive as WTF-8 with either
// separator and become UTF-16 in `wide`, or in `verbatim` where a path may be long. A TempTree
// keeps its root in two spellings, one with slashes for path and one with backslashes for
// absolute. Under wine, links, fifos and the final removal go through run_unix, whose tree paths
// must first be translated by unix_path. Output of child processes is collected in temporary files
// that vanish when their handles are closed.
void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

std::wstring wide(const std::string& path) {
  std::optional<std::u16string> units = utf16_from_wtf8(path);
  if (!units) throw std::runtime_error("not WTF-8: " + path);
  return std::wstring(as_wide(*units));
}

std::string narrow(std::wstring_view text) { return wtf8_from_utf16(as_utf16(text)); }

std::string with_backslashes(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// `path`, "/"-separated, in the verbatim form that lifts the length limit.
std::wstring verbatim(const std::string& path) {
  std::wstring full(32768, L'\0');
  // The path is made absolute first because the prefix added below turns off the system's own
  // handling of slashes, "." and "..". For example, C:/t/a becomes \\?\C:\t\a.
  DWORD length = GetFullPathNameW(wide(path).c_str(), 32768, full.data(), nullptr);
  // Zero means failure, and a value of at least the buffer size is the size that would have been
  // needed.
  check(length > 0 && length < 32768, "GetFullPathNameW " + path);
  full.resize(length);
  return L"\\\\?\\" + full;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument has to be quoted, or it would disappear from the command line. Backslashes
  // alone need no quoting, since they are special only before a quote.
  if (!arg.empty() && arg.find_first_of(L" \t\n\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // A run of backslashes is held back until the next character is known. Before a quote, n of
    // them become 2n + 1, so one backslash and a quote come out as three backslashes and a quote;
    // before anything else they stay as they are.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // A run at the end stands before the closing quote, so it is doubled to keep that quote from
  // being escaped.
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& arg : argv) line += (line.empty() ? L"" : L" ") + quoted(wide(arg));
  return line;
}

// The Unix path of the Windows path `path`, through wine's own conversion.
std::string unix_path(const std::string& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  check(to_unix != nullptr, "wine_get_unix_file_name");
  char* converted = to_unix(wide(with_backslashes(path)).c_str());
  check(converted != nullptr, "unix path of " + path);
  std::string result = converted;
  // Wine allocates the converted name on the process heap and leaves the caller to free it.
  HeapFree(GetProcessHeap(), 0, converted);
  return result;
}

std::string read_and_close(HANDLE file);

// A new empty file in the temporary directory, by a name of its own.
std::wstring new_temp_file() {
  wchar_t directory[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  check(GetTempPathW(MAX_PATH + 1, directory) > 0, "GetTempPathW");
  // With 0 as its number, the function picks an unused name and creates the file, which reserves
  // the name.
  check(GetTempFileNameW(directory, L"trv", 0, name) != 0, "GetTempFileNameW");
  return name;
}

// Runs the Unix program `argv[0]` (an absolute Unix path) under wine, which
// reaches it through drive Z, the whole Unix tree, and returns its exit
// status. Wine gives no handle to a Unix process, so the program is run by
// a shell that writes the status to a file, and the file is waited for.
int run_unix(const std::vector<std::string>& argv) {
  const std::wstring marker = new_temp_file();
  // Only the name is wanted: the wait below takes the file's existence as the sign that the
  // program has ended.
  DeleteFileW(marker.c_str());
  const std::string done = unix_path(narrow(marker));
  // The argument after the script becomes $0, here the marker's path, and the rest become "$@".
  // The status is written to a side file and then renamed, so the marker never appears before its
  // contents are complete.
  std::vector<std::string> shell = {"Z:/bin/sh", "-c",
                                    "\"$@\"; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\"", done};
  shell.insert(shell.end(), argv.begin(), argv.end());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // CreateProcessW may write to the command line, so it needs a modifiable string of its own.
  std::wstring line = command_line(shell);
  PROCESS_INFORMATION process;
  check(CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process),
        "CreateProcessW " + argv[0]);
  for (int waited = 0; GetFileAttributesW(marker.c_str()) == INVALID_FILE_ATTRIBUTES; ++waited) {
    // At one millisecond or more a round, this gives up after roughly thirty seconds at the
    // earliest.
    check(waited < 30000, "waiting for " + argv[0]);
    Sleep(1);
  }
  // Delete-on-close makes read_and_close remove the marker once the status has been read.
  HANDLE file = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  check(file != INVALID_HANDLE_VALUE, "status of " + argv[0]);
  return std::atoi(read_and_close(file).c_str());
}

void check_unix(const std::vector<std::string>& argv) {
  int status = run_unix(argv);
  check(status == 0, argv[0] + " " + argv.back() + " exited " + std::to_string(status));
}

// A target for `link`: a path of a tree becomes the same place on the Unix
// side, anything else (a relative target) goes as written.
std::string unix_target(const std::string& target) {
  // "C:/t/a" has a colon in second place and is translated, while "../a" and "/dev/zero" are
  // passed through.
  bool drive = target.size() > 2 && target[1] == ':';
  return drive ? unix_path(target) : target;
}

std::string read_and_close(HANDLE file) {
  std::string text;
  // A child that inherited this handle moved the shared file pointer as it wrote, so reading has
  // to start from the beginning again.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

// A temporary file that a child may inherit as a standard stream.
HANDLE inheritable_temp_file() {
  const std::wstring name = new_temp_file();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // CREATE_ALWAYS reopens the empty file that new_temp_file left under this name, and the file
  // goes away with its last handle.
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  check(file != INVALID_HANDLE_VALUE, "temporary file");
  return file;
}

// Removes everything below the verbatim `path` without following a link.
void remove_below(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = found.cFileName;
    // In a do-while loop, continue jumps to the condition, so the search still advances.
    if (name == L"." || name == L"..") continue;
    std::wstring child = path + L"\\" + name;
    bool directory = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // A link or junction to a directory carries both attributes. It is not entered, and
    // RemoveDirectoryW below removes the link itself, leaving its target alone.
    if (directory && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) remove_below(child);
    if (directory) {
      RemoveDirectoryW(child.c_str());
    } else {
      DeleteFileW(child.c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

bool under_wine() {
  // Wine's ntdll exports this function and the one in Windows does not.
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

TempTree::TempTree() {
  wchar_t directory[MAX_PATH + 1];
  check(GetTempPathW(MAX_PATH + 1, directory) > 0, "GetTempPathW");
  // The temporary path may contain short 8.3 names, which are expanded here so that the root is
  // spelled with long ones.
  wchar_t long_form[32768];
  DWORD length = GetLongPathNameW(directory, long_form, 32768);
  check(length > 0 && length < 32768, "GetLongPathNameW");
  std::string parent = narrow({long_form, length});
  if (!parent.empty() && parent.back() == '\\') parent.pop_back();
  // Tick count and process id give concurrent runs different starting points. A name already taken
  // moves on to the next number, and any other error throws.
  for (unsigned attempt = GetTickCount() ^ GetCurrentProcessId();; ++attempt) {
    std::string top = parent + "\\trove-test-" + std::to_string(attempt % 1000000);
    if (CreateDirectoryW(wide(top).c_str(), nullptr)) {
      absolute_root_ = top;
      break;
    }
    check(GetLastError() == ERROR_ALREADY_EXISTS, "CreateDirectoryW " + top);
  }
  root_ = absolute_root_;
  for (char& c : root_) {
    if (c == '\\') c = '/';
  }
}

// The requested parent is ignored, and the tree goes in the temporary directory as usual.
TempTree::TempTree(const std::string& /*parent*/) : TempTree() {}

TempTree::~TempTree() {
  if (under_wine()) {
    run_unix({"/bin/rm", "-rf", unix_path(root_)});
  } else {
    remove_tree(root_);
  }
}

std::string TempTree::path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string TempTree::absolute(const std::string& relative) const {
  return relative.empty() ? absolute_root_ : absolute_root_ + "\\" + with_backslashes(relative);
}

void TempTree::dir(const std::string& relative) const {
  check(CreateDirectoryW(verbatim(path(relative)).c_str(), nullptr), "mkdir " + relative);
}

void TempTree::file(const std::string& relative, const std::string& contents) const {
  HANDLE file = CreateFileW(verbatim(path(relative)).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  check(file != INVALID_HANDLE_VALUE, "create " + relative);
  DWORD written = 0;
  bool ok =
      WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  // Closed before the check, so that a failed write does not leak the handle when it throws.
  CloseHandle(file);
  check(ok && written == contents.size(), "write " + relative);
}

void TempTree::link(const std::string& relative, const std::string& target) const {
  if (under_wine()) {
    check_unix({"/bin/ln", "-s", unix_target(target), unix_path(path(relative))});
    return;
  }
  std::string where = path(relative);
  std::string resolved_target = target;
  if (!(target.size() > 2 && target[1] == ':')) {
    // A relative target counts from the link's own directory: for a link C:/t/sub/l, the target
    // "a" is looked up as C:/t/sub/a. This path serves only the lookup; the link stores the target
    // without it.
    resolved_target = where.substr(0, where.rfind('/') + 1) + target;
  }
  DWORD attributes = GetFileAttributesW(wide(resolved_target).c_str());
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  // Windows fixes at creation whether a link is for a file or a directory, so a directory target
  // must exist before its link. A missing target gets a file link.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  }
  check(CreateSymbolicLinkW(wide(where).c_str(), wide(with_backslashes(target)).c_str(), flags),
        "symlink " + relative);
}

void TempTree::fifo(const std::string& relative) const {
  if (!under_wine()) throw std::runtime_error("no fifos on Windows");
  check_unix({"/usr/bin/mkfifo", unix_path(path(relative))});
}

void set_env(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

// A null value deletes the variable.
void unset_env(const std::string& name) { SetEnvironmentVariableW(wide(name).c_str(), nullptr); }

std::string run_on_stack(size_t stack_bytes, const std::function<std::string()>& work) {
  struct Job {
    const std::function<std::string()>* work;
    std::string result;
  } job{&work, ""};
  auto run = [](void* raw) -> DWORD {
    auto* j = static_cast<Job*>(raw);
    j->result = (*j->work)();
    return 0;
  };
  // Without this flag the size would set only the memory committed at the start, not the reserved
  // size that limits how deep `work` can go.
  HANDLE thread =
      CreateThread(nullptr, stack_bytes, run, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  check(thread != nullptr, "CreateThread");
  // The thread uses `job` in this frame, so the function must not return before it ends.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return job.result;
}

void make_deep_tree(const std::string& top, const std::string& name, int depth,
                    const std::string& leaf) {
  std::wstring path = verbatim(top);
  for (int level = 0; level < depth; ++level) {
    // The separator has to be a backslash, because slashes are not converted in a verbatim path.
    path += L"\\" + wide(name);
    check(CreateDirectoryW(path.c_str(), nullptr), "mkdir " + name);
  }
  if (leaf.empty()) return;
  HANDLE file = CreateFileW((path + L"\\" + wide(leaf)).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  check(file != INVALID_HANDLE_VALUE, "create " + leaf);
  CloseHandle(file);
}

void remove_tree(const std::string& path) {
  std::wstring top = verbatim(path);
  remove_below(top);
  RemoveDirectoryW(top.c_str());
}

ProgramRun run_program(const std::vector<std::string>& argv, int seconds) {
  // Files rather than pipes: neither stream can fill up while the other is
  // waited on.
  HANDLE out = inheritable_temp_file();
  HANDLE err = inheritable_temp_file();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  std::wstring line = command_line(argv);
  std::wstring program = wide(argv[0]);
  PROCESS_INFORMATION process;
  // TRUE lets the child inherit the two output handles, which were created inheritable for this
  // purpose.
  bool started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process);
  if (!started) {
    CloseHandle(out);
    CloseHandle(err);
    check(false, "CreateProcessW " + argv[0]);
  }
  ProgramRun run;
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) {
    run.hung = true;
    TerminateProcess(process.hProcess, 1);
    // TerminateProcess only starts the termination; the second wait makes sure the program has
    // stopped before its output is read.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // After a timeout the code would be the 1 given to TerminateProcess, not a result of the
  // program, so it is left out.
  if (!run.hung) run.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.out = read_and_close(out);
  run.err = read_and_close(err);
  return run;
}

}  // namespace trove::testing

#endif  // _WIN32
