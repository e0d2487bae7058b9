#pragma once
// Class references: one static descriptor per class, reachable from the class
// itself (C::StaticClass()) and from any of its objects (ClassType()), holding
// the class's name, its parent's descriptor and whatever class-level
// operations and factories its family declares. Code that has only a class
// reference (a catalogue asking a driver class for its ports) calls those
// operations without an object.
//
// A family declares a descriptor type derived from TClassInfo with function
// pointers for its class operations and a Fill<C>(name, parent) that fills them
// from C's static members after its base's Fill. Because static members are
// inherited, a class that does not declare an operation of its own gets its
// parent's:
//
//   struct TShapeClassInfo : TClassInfo {
//     int (*Corners)() = nullptr;
//     template <class C>
//     void Fill(std::string_view name, const TClassInfo* parent) {
//       TClassInfo::Fill<C>(name, parent);
//       Corners = &C::Corners;
//     }
//   };
//   class TShape {
//    public:
//     using TInfo = TShapeClassInfo;
//     virtual ~TShape() = default;
//     static int Corners() { return 0; }
//     SENTROVA_ROOT_CLASS_INFO(TShape)
//   };
//   class TSquare : public TShape {
//    public:
//     static int Corners() { return 4; }
//     SENTROVA_CLASS_INFO(TSquare, TShape)
//   };
//
// A sub-family (linkable drivers below all drivers) derives its descriptor from
// its parent's and redeclares TInfo; ClassType() then returns the narrower
// descriptor.
#include <string_view>

namespace sentrova::base {

struct TClassInfo {
  std::string_view Name;
  const TClassInfo* Parent = nullptr;

  // True for this class and for every class that derives from ancestor.
  bool InheritsFrom(const TClassInfo* ancestor) const {
    for (const TClassInfo* c = this; c != nullptr; c = c->Parent)
      if (c == ancestor) return true;
    return false;
  }

  // Called once per class, by the macros below.
  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    Name = name;
    Parent = parent;
  }
};

// The descriptor of class C in its family's descriptor type Info.
template <class Info, class C>
Info MakeClassInfo(std::string_view name, const TClassInfo* parent) {
  Info info;
  info.template Fill<C>(name, parent);
  return info;
}

}  // namespace sentrova::base

// In the body of a family's root class, after `using TInfo = ...;`.
#define SENTROVA_ROOT_CLASS_INFO(C)                                    \
 public:                                                               \
  static const TInfo* StaticClass() {                                  \
    static const TInfo info =                                          \
        ::sentrova::base::MakeClassInfo<TInfo, C>(#C, nullptr);        \
    return &info;                                                      \
  }                                                                    \
  virtual const TInfo* ClassType() const { return C::StaticClass(); }

// In the body of every class derived from a root (directly or not).
#define SENTROVA_CLASS_INFO(C, ParentClass)                                           \
 public:                                                                              \
  static const TInfo* StaticClass() {                                                 \
    static const TInfo info =                                                         \
        ::sentrova::base::MakeClassInfo<TInfo, C>(#C, ParentClass::StaticClass());    \
    return &info;                                                                     \
  }                                                                                   \
  const TInfo* ClassType() const override { return C::StaticClass(); }
