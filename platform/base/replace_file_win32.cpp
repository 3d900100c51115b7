// replaceFile on Windows: CreateFileW with CREATE_NEW beside the file, then
// MoveFileExW over it.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/base/printable.h"
#include "platform/base/replace_file.h"
#include "platform/base/utf8.h"

namespace {

constexpr const char* kLeft = ": left as it is";

std::string systemError() { return std::system_category().message(int(GetLastError())); }

// The name of the file `path` leads to, links followed: the one to
// replace. Asked of the file itself, as Wine shows a link made on the Unix
// side as no link at all but still names its target here. A path with no
// file yet is its own target.
bool followLink(const std::wstring& path, std::wstring& target, std::string& why) {
  target = path;
  const DWORD attrs = GetFileAttributesW(path.c_str());
  const bool link = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT);
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (!link) return true;
    why = "a link that leads to nothing usable (" + systemError() + ")";
    return false;
  }
  std::wstring buf(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) {
    if (!link) return true;
    why = "a link whose target cannot be told";
    return false;
  }
  buf.resize(n);
  target = buf;
  return true;
}

bool writeAll(HANDLE h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1 << 20));
    DWORD wrote = 0;
    if (!WriteFile(h, bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  const std::string shown = printable(path);
  std::wstring target;
  std::string whyText;
  if (!followLink(wideOf(path), target, whyText)) {
    error = shown + ": " + whyText + kLeft;
    return false;
  }
  const DWORD attrs = GetFileAttributesW(target.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    error = shown + ": a folder, not a file" + kLeft;
    return false;
  }
  // A new name beside the file, created only if nothing has that name yet.
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring dir = slash == std::wstring::npos ? L"." : target.substr(0, slash);
  std::wstring tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  const unsigned long long seed = GetTickCount64() ^ (GetCurrentProcessId() * 2654435761ull);
  for (unsigned attempt = 0; attempt < 64 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp =
        dir + L"\\." + target.substr(slash + 1) + L"." + std::to_wstring(seed + attempt) + L".tmp";
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      break;
    }
  }
  if (h == INVALID_HANDLE_VALUE) {
    error = shown + ": no temporary file can be made beside it: " + systemError();
    return false;
  }
  const bool written = writeAll(h, bytes) && FlushFileBuffers(h);
  const std::string writeError = written ? "" : systemError();
  CloseHandle(h);
  if (!written) {
    DeleteFileW(tmp.c_str());
    error = shown + ": cannot be written: " + writeError;
    return false;
  }
  if (!MoveFileExW(tmp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = shown + ": " + systemError();
    DeleteFileW(tmp.c_str());
    return false;
  }
  return true;
}
