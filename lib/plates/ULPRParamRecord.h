#pragma once
// What the plate records with short keys share: their parameter form comes from
// the record walker of lib/base (UParamRecords.h) over the record's description
// and its table of keys (ParamNamesOf beside each record). A record D gives
// SetDefaults; this base gives Serialize and Deserialize.
#include <exception>

#include "lib/base/UCommParams.h"
#include "lib/base/UParamRecords.h"

namespace sentrova::plates {

using sentrova::base::TBytes;
using sentrova::base::TCommParams;
using sentrova::base::TParamFieldName;
using sentrova::base::TParamLayout;

template <class D>
struct TLPRParamRecord {
  // The record's parameter set in binary form; empty when writing fails.
  TBytes Serialize() const {
    try {
      return sentrova::base::SerializeParamRecord(static_cast<const D&>(*this));
    } catch (const std::exception&) {
      return {};
    }
  }
  // SetDefaults, then every key over the defaults; bytes that are no parameter
  // set read as an empty set. The walker's result; false when something raises.
  bool Deserialize(const TBytes& data) {
    try {
      D& self = static_cast<D&>(*this);
      self.SetDefaults();
      TCommParams params;
      params.Deserialize(data);
      return sentrova::base::ReadParamRecord(self, params);
    } catch (const std::exception&) {
      return false;
    }
  }

 protected:
  // SetDefaults; false when data is no parameter set; otherwise every key over
  // the defaults, nested results not looked at, and true.
  bool DeserializeLoadedSet(const TBytes& data) {
    try {
      D& self = static_cast<D&>(*this);
      self.SetDefaults();
      TCommParams params;
      if (!params.Deserialize(data)) return false;
      sentrova::base::ReadParamRecord(self, params);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
};

}  // namespace sentrova::plates
