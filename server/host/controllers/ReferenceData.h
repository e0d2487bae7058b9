#pragma once
// The routes every reference list shares (priorities, locations, incident types,
// forms): GET "/{id}", GET "", POST "", PUT "/{id}", DELETE "/{id}" and DELETE "" with
// {"id_array": [...]}. A list's controller derives from TReferenceDataController with
// a description of its list:
//
//   struct TPriorityList {
//     static constexpr std::string_view QualifiedName = "...TPriorityController";
//     static constexpr std::string_view Path = "/priorities";
//     static constexpr std::string_view Feature = kFeaturePriorities;
//     static constexpr std::string_view RemoveListAction = "Removes";
//     using TList = model::TPriorities;     // the model list
//     using TItem = model::TPriority;       // the stored row, the body of a new one
//     using TCustom = model::TPriorityCustom;  // the body of an update
//     static auto ReturnItem(TList&, const base::TGUID& id, const TController&);
//     static auto ReturnList(TList&, const TController&);
//   };
//
// A list whose look-ups only heed "including_deleted" takes them from
// TLookupsWithDeleted<TList> instead of writing them.
#include <string>

#include "server/core/Model.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"

namespace dossiva::server::host::controllers {

// ReturnItem and ReturnList of a list description whose look-ups heed only the
// "including_deleted" flag; an absent row raises.
template <class List>
struct TLookupsWithDeleted {
  static auto ReturnItem(List& list, const base::TGUID& id, const TController& c) {
    return list.ReturnItem(id, true, c.GetIncludingDeletedParam());
  }
  static auto ReturnList(List& list, const TController& c) { return list.ReturnList(c.GetIncludingDeletedParam()); }
};

template <class Self, class List>
class TReferenceDataController : public TController {
 public:
  // Declares the shared actions; a list with more declares them after these.
  static void Declare(TControllerDeclaration<Self>& d) {
    d.QualifiedName(std::string(List::QualifiedName))
        .Path(std::string(List::Path))
        .Feature(std::string(List::Feature))
        .SettingFeature();
    d.Action("Get", THttpVerb::Get, "/{id}", &Self::Get).AllowsListReadingAfterUserAuthenticated();
    d.Action("GetList", THttpVerb::Get, "", &Self::GetList).AllowsListReadingAfterUserAuthenticated();
    d.Action("Insert", THttpVerb::Post, "", &Self::Insert);
    d.Action("Update", THttpVerb::Put, "/{id}", &Self::Update);
    d.Action("Remove", THttpVerb::Delete, "/{id}", &Self::Remove);
    d.Action(std::string(List::RemoveListAction), THttpVerb::Delete, "", &Self::RemoveList);
  }

  void Get() {
    typename List::TList list;
    RenderJson(core::TJsonUtils::ObjectToJsonText(*List::ReturnItem(list, PathId(), *this)));
  }
  void GetList() {
    typename List::TList list;
    RenderJson(ListToJson(List::ReturnList(list, *this)));
  }
  void Insert() {
    auto item = core::JsonTextAsObject<typename List::TItem>(Request().Body);
    typename List::TList().Insert(*item);
    RenderJson(core::TJsonUtils::ObjectToJsonText(*item), 201);
  }
  void Update() {
    auto body = core::JsonTextAsObject<typename List::TCustom>(Request().Body);
    const auto item = typename List::TList().Update(PathId(), *body);
    RenderJson(core::TJsonUtils::ObjectToJsonText(*item));
  }
  void Remove() {
    typename List::TList().Delete(PathId());
    RenderStatus(204);
  }
  void RemoveList() {
    const auto ids = core::JsonTextAsObject<core::TIdArray>(Request().Body);
    typename List::TList().DeleteList(ids->id_array);
    RenderStatus(204);
  }
};

}  // namespace dossiva::server::host::controllers
