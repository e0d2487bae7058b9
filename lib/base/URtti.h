#pragma once
// Shared type information and processor helpers.
//
// TRtti is the lock scope for the library's shared type table: while a TRtti
// lives, the calling thread holds one process-wide re-entrant lock (nested TRtti
// objects on the same thread are fine, other threads wait). Type objects handed
// out by GetType/FindType must not be used after the TRtti that produced them is
// gone. The lock and the table exist from first use on, so a TRtti works whether
// or not a host ran the start-up list.
//
// Types are made known under their unit-qualified name with RegisterRttiType<T>
// ("UQUID.TQUID"), usually from a static registration object of their unit.
#include <cstddef>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

namespace sentrova::base {

// What the table knows of one type.
struct TRttiType {
  std::type_index Type;
  std::string QualifiedName;  // unit-qualified name; the C++ name when not registered
  std::size_t Size = 0;       // 0 when not registered
};

class TRtti {
 public:
  TRtti();   // enters the type-information lock (waits for other threads)
  ~TRtti();  // leaves it
  TRtti(const TRtti&) = delete;
  TRtti& operator=(const TRtti&) = delete;

  // The table's type object for a type; an unregistered type gets an entry
  // named by its C++ name.
  const TRttiType& GetType(const std::type_info& typeInfo);
  template <class T>
  const TRttiType& GetType() {
    return GetType(typeid(T));
  }
  // A type by its unit-qualified name (exact letter case); nullptr when unknown.
  const TRttiType* FindType(std::string_view qualifiedName);
};

// Registers (or renames) a type under its unit-qualified name; takes the lock.
void RegisterRttiType(const std::type_info& typeInfo, std::string_view qualifiedName,
                      std::size_t size);
template <class T>
void RegisterRttiType(std::string_view qualifiedName) {
  RegisterRttiType(typeid(T), qualifiedName, sizeof(T));
}

// Number of logical processors, or the override when it is above 0.
int GetProcessorCount();
// The override (-1: none). Process-wide.
void SetProcessorCountOverride(int count);
int GetProcessorCountOverride();

// Masks all floating-point exceptions of the calling thread (MXCSR 0x1F80:
// all masked, round to nearest, no flush-to-zero); bracket calls into codec
// libraries with this and RestoreFloatExceptions.
void MaskFloatExceptions();
// Sets the calling thread's MXCSR back to the value the process started with.
void RestoreFloatExceptions();
// The current MXCSR of the calling thread (0 where there is none).
unsigned GetFloatControlRegister();
// Sets the calling thread's MXCSR (nothing where there is none).
void SetFloatControlRegister(unsigned value);
// The value RestoreFloatExceptions restores.
unsigned DefaultFloatControlRegister();

}  // namespace sentrova::base
