/*
 * Implements the same five file helpers twice, with the Windows runtime and with POSIX calls;
 * _WIN32 picks one set at compile time, so a change to one usually needs its twin changed too. The
 * helpers share no state and report failure only through their results. A stream passed in stays
 * open and belongs to the caller, who also has to close the one CreateNewFile returns. StreamSize
 * leaves its stream at the start, so any positioning has to come after it.
 */
#include "input_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace octaview {

#if defined(_WIN32)

bool IsDumpableInput(std::FILE* f) {
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0) return false;
    return (st.st_mode & _S_IFMT) == _S_IFREG || (st.st_mode & _S_IFMT) == _S_IFCHR;
}

bool StreamSize(std::FILE* f, uint64_t& size) {
    if (_fseeki64(f, 0, SEEK_END) != 0) return false;
    const long long n = _ftelli64(f);
    if (n < 0 || _fseeki64(f, 0, SEEK_SET) != 0) return false;
    size = uint64_t(n);
    return true;
}

bool SeekTo(std::FILE* f, uint64_t position) { return _fseeki64(f, (long long)position, SEEK_SET) == 0; }

std::FILE* CreateNewFile(const std::string& name) {
    // _O_EXCL makes an existing name fail instead of being emptied; _O_BINARY keeps line feeds
    // from being widened to CR LF.
    const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
}

bool IsSameFile(std::FILE* f, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    const HANDLE openHandle = HANDLE(_get_osfhandle(_fileno(f)));
    if (openHandle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(openHandle, &open)) return false;
    // No access rights are asked for: the named file is only identified, never opened for writing.
    const HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(h, &named) != 0;
    CloseHandle(h);
    // A file index is unique only within its volume, so the volume's serial number has to match as
    // well.
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

#else

bool IsDumpableInput(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return false;
    return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode);
}

bool StreamSize(std::FILE* f, uint64_t& size) {
    if (fseeko(f, 0, SEEK_END) != 0) return false;
    const off_t n = ftello(f);
    if (n < 0 || fseeko(f, 0, SEEK_SET) != 0) return false;
    size = uint64_t(n);
    return true;
}

bool SeekTo(std::FILE* f, uint64_t position) { return fseeko(f, off_t(position), SEEK_SET) == 0; }

std::FILE* CreateNewFile(const std::string& name) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "wb");
    // fdopen takes over the descriptor only when it succeeds; otherwise it would leak here.
    if (!f) close(fd);
    return f;
}

bool IsSameFile(std::FILE* f, const std::string& name) {
    struct stat open, named;
    // stat follows links, so a link to the open file counts as that file; a name that does not
    // exist gives false.
    if (fstat(fileno(f), &open) != 0 || stat(name.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

#endif

}  // namespace octaview
