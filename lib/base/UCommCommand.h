#pragma once
// Messages exchanged between the library's peers. A message is a class derived
// from TCommCommand; its name is its class name and it carries its fields as a
// parameter set. A process-wide registry maps names to message classes so that a
// receiver can turn a name and a parameter set back into an object.
//
// Declaring a message (public fields travel by name, own fields first, then
// those of each base):
//
//   class TCommCommandPing : public TCommCommand {
//    public:
//     std::string Text;
//     std::int32_t Sequence = 0;
//     SENTROVA_CLASS(TCommCommandPing, (TCommCommand), (Text, Sequence))
//   };
//
// and registering it from a procedure handed to AddCommandRegistrationProc:
//
//   void RegisterPingCommands() { RegisterCommandClass(CommandClassOf<TCommCommandPing>()); }
//   static const bool registered = (AddCommandRegistrationProc(&RegisterPingCommands), true);
//
// A message that writes its parameters by hand overrides SaveParams/LoadParams.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UCommParams.h"
#include "lib/base/USerialization.h"

namespace sentrova::base {

class TCommCommand;

// What a class reference gives: the class's name and its argument-less constructor.
struct TCommCommandClassInfo {
  std::string_view Name;
  std::unique_ptr<TCommCommand> (*Create)();
  std::string_view CommandName() const { return Name; }
};
using TCommCommandClass = const TCommCommandClassInfo*;

class TCommCommand : public TDescribedObject {
 public:
  TCommCommand() = default;
  TCommCommand(const TCommCommand&) = delete;
  TCommCommand& operator=(const TCommCommand&) = delete;
  ~TCommCommand() override = default;

  // Writes the message's public fields by name (TClassSerialization).
  virtual bool SaveParams(TCommParams& params);
  // Sets the public fields from params.
  virtual bool LoadParams(TCommParams& params);

  // The name under which the message travels and is registered: its class name.
  std::string_view CommandName() const { return ClassName(); }

  // The parameter cache, filled by SaveParams when it holds no parameter. After
  // changing fields, call ClearParamsCache before the next GetParams.
  TCommParams& GetParams();
  void ClearParamsCache() { params_.ClearParams(); }

  SENTROVA_CLASS(TCommCommand, (), ())

 private:
  TCommParams params_;
};

// The class reference of a message class C.
template <class C>
TCommCommandClass CommandClassOf() {
  static_assert(std::is_base_of_v<TCommCommand, C>);
  static_assert(boost::describe::has_describe_members<C>::value,
                "declare the message class with SENTROVA_CLASS so that it has its own name");
  static const TCommCommandClassInfo info{C::StaticClassName(),
                                          []() -> std::unique_ptr<TCommCommand> { return std::make_unique<C>(); }};
  return &info;
}

// Message classes in ascending name order (TextCompare), without duplicates.
class TCommCommandMapping {
 public:
  // Raises std::runtime_error "Command <name> already registered" for a name
  // that is already there.
  void Add(TCommCommandClass commandClass);
  // The class whose name equals command (TextCompare); nullptr when none.
  TCommCommandClass LocateCommandClass(std::string_view command) const;
  int Count() const { return static_cast<int>(classes_.size()); }
  TCommCommandClass Item(int index) const { return classes_.at(static_cast<std::size_t>(index)); }

 private:
  int FindInsertIndex(std::string_view name) const;
  std::vector<TCommCommandClass> classes_;
};

using TCommandRegistrationProc = void (*)();

// Appends a procedure that registers the message classes of one unit.
void AddCommandRegistrationProc(TCommandRegistrationProc proc);
// Creates the registry on first use and adds the class (raising on a duplicate).
void RegisterCommandClass(TCommCommandClass commandClass);
// Calls every registration procedure in list order (a start-up procedure).
void RunCommandRegistrationProcs();
// Frees the registry (a shut-down procedure).
void FreeCommandMapping();
// The registration-procedure list.
std::vector<TCommandRegistrationProc>& CommandRegistrationProcs();
// The registry; nullptr before the first registration and after FreeCommandMapping.
const TCommCommandMapping* CommandMapping();
// LocateCommandClass on the registry; nullptr when there is none.
TCommCommandClass LocateCommandClass(std::string_view command);

// The generic reply.
class TCommCommandOK : public TCommCommand {
 public:
  TCommCommandOK() = default;
  explicit TCommCommandOK(bool ok) : OK(ok) {}
  bool OK = false;
  SENTROVA_CLASS(TCommCommandOK, (TCommCommand), (OK))
};

}  // namespace sentrova::base
