/*
 * Translates errno values and getaddrinfo results into the socket error numbers of SocketErrors.h,
 * and gives each number its text. Two constant tables are searched linearly, and a resolver switch
 * falls back to the errno translation for system failures. The functions share no state beyond
 * these tables, and any of them may be called in any order.
 */
#include "platform/net/SocketErrors.h"

#include <netdb.h>

#include <cerrno>

namespace dossiva::platform::net {

namespace {

struct TErrnoEntry {
  int Errno;
  int Number;
};

// Some errno values share a number: EPERM reads as access denied, ENFILE as too many files, EPIPE
// as connection reset and ENOMEM as no buffer space. The scan stops at the first match, so an
// errno listed twice takes its first row.
constexpr TErrnoEntry kErrnoTable[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

struct TTextEntry {
  int Number;
  const char* Text;
};

// Holds one text per number in SocketErrors.h, including the four resolver numbers that only
// SocketErrorFromResolver produces.
constexpr TTextEntry kTexts[] = {
    {WSAEINTR, "Interrupted system call"},
    {WSAEBADF, "Bad file number"},
    {WSAEACCES, "Permission denied"},
    {WSAEFAULT, "Bad address"},
    {WSAEINVAL, "Invalid argument"},
    {WSAEMFILE, "Too many open files"},
    {WSAEWOULDBLOCK, "Operation would block"},
    {WSAEINPROGRESS, "Operation now in progress"},
    {WSAEALREADY, "Operation already in progress"},
    {WSAENOTSOCK, "Socket operation on non-socket"},
    {WSAEDESTADDRREQ, "Destination address required"},
    {WSAEMSGSIZE, "Message too long"},
    {WSAEPROTOTYPE, "Protocol wrong type for socket"},
    {WSAENOPROTOOPT, "Protocol not available"},
    {WSAEPROTONOSUPPORT, "Protocol not supported"},
    {WSAEOPNOTSUPP, "Operation not supported on socket"},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol family"},
    {WSAEADDRINUSE, "Address already in use"},
    {WSAEADDRNOTAVAIL, "Address not available"},
    {WSAENETDOWN, "Network is down"},
    {WSAENETUNREACH, "Network is unreachable"},
    {WSAENETRESET, "Network dropped connection on reset"},
    {WSAECONNABORTED, "Connection aborted"},
    {WSAECONNRESET, "Connection reset by peer"},
    {WSAENOBUFS, "No buffer space available"},
    {WSAEISCONN, "Socket is already connected"},
    {WSAENOTCONN, "Socket is not connected"},
    {WSAESHUTDOWN, "Cannot send after socket shutdown"},
    {WSAETIMEDOUT, "Connection timed out"},
    {WSAECONNREFUSED, "Connection refused"},
    {WSAEHOSTDOWN, "Host is down"},
    {WSAEHOSTUNREACH, "No route to host"},
    {WSAHOST_NOT_FOUND, "Host not found"},
    {WSATRY_AGAIN, "Host not found, try again"},
    {WSANO_RECOVERY, "Non-recoverable name server error"},
    {WSANO_DATA, "Valid name, no data record of requested type"},
};

}  // namespace

// Example: ECONNREFUSED gives 10061. Zero has no row and so comes back as 0, and any other
// unlisted errno also comes back unchanged.
int SocketErrorFromErrno(int error) {
  for (const auto& entry : kErrnoTable)
    if (entry.Errno == error) return entry.Number;
  return error;
}

// For EAI_SYSTEM the cause is read from errno. The caller must therefore call this before anything
// else can overwrite errno.
int SocketErrorFromResolver(int error) {
  switch (error) {
    case 0: return 0;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_NODATA: return WSANO_DATA;
    case EAI_MEMORY: return WSAENOBUFS;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_SYSTEM: return SocketErrorFromErrno(errno);
    default: return WSAHOST_NOT_FOUND;  // EAI_NONAME and anything else: the name gave no address
  }
}

// Example: 10048 gives "Address already in use", and 42 gives "Unknown error #42".
std::string SocketErrorDesc(int error) {
  for (const auto& entry : kTexts)
    if (entry.Number == error) return entry.Text;
  return "Unknown error #" + std::to_string(error);
}

}  // namespace dossiva::platform::net
