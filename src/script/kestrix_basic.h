#pragma once
// TKestrixBasic: the engine with the command library, the base of the engine
// class that hosts create (TPlenorBasic). The library's words come later;
// so far it only keeps the engine's dispatch order for host words.

#include <memory>
#include <string>

#include "script/basic_interpreter.h"

namespace plenor {

class TKestrixBasic : public TBasicInterpreter {
 public:
  // A top-level engine when parent is null, else a child of parent.
  explicit TKestrixBasic(TKestrixBasic* parent = nullptr);

  // Result starts as the text "0"; the host's OnFunction event is asked
  // first. A word nobody takes answers false.
  bool DoFunction(const std::string& name, TScriptValue& result) override;
  std::unique_ptr<TBasicInterpreter> CreateChild() override;
};

}  // namespace plenor
