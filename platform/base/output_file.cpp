#include "platform/base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/base/utf8.h"

int openOutputInPlace(const std::string& path) {
#ifdef _WIN32
  // Only POSIX systems are spared the flush; here the file is emptied.
  return _wopen(wideOf(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
#endif
}

bool cutAtWritten(std::FILE* f) {
  errno = 0;
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return true;
#else
  const int fd = fileno(f);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const off_t at = ftello(f);
  if (at < 0) return false;
  if (st.st_size <= at) return true;
  return ftruncate(fd, at) == 0;
#endif
}
