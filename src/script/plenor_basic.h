#pragma once
// TPlenorBasic: the engine class that hosts create. On top of the command
// library it has the form words, with which a script shows, moves, sizes,
// creates and deletes the blocks of the loaded form, reads and writes their
// texts and properties, loads forms and talks to the spooler.
//
// The words never touch a form themselves: they call the process-wide host
// slots (TPlenorHostSlots), which a main window fills when it is created.
// Without them the words read their arguments, answer their initial result
// and do nothing, so an engine runs without a main window.
//
// Every TPlenorBasic of the process shares one store of variables: GLOBAL
// declares into it and the print run writes its values there, so that the
// page-process and device engines see the same values. A variable whose
// name begins with "_" stands for the text of the form block of that name
// when the host finds one ("_Total" is block Total).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/kestrix_basic.h"

namespace plenor {

// The form's side of the form words, in the order the words were made.
// Numbers pass as single-precision values; a layer is passed as the script
// wrote it (its first character, upper-cased, tells "D" design or "T" text
// layer). Block names arrive with one leading "_" stripped (see the words).
class TPlenorHostSlots {
 public:
  virtual ~TPlenorHostSlots() = default;
  virtual void ScriptShowObject(const std::string& name, bool hide) = 0;
  virtual bool ScriptLoadForm(const std::string& fileName, const std::string& printerName, int copies) = 0;
  // mode: 'M' moves the block to x, y; 'S' sizes it to x by y.
  virtual void ScriptMoveSizeObject(const std::string& layer, const std::string& name, char mode, float x, float y) = 0;
  virtual float ScriptObjectDimension(const std::string& layer, const std::string& name, char what) = 0;
  virtual void ScriptAddObject(const std::string& layer, const std::string& kind, const std::string& name,
                               const std::string& text, float left, float top, float width, float height,
                               std::string& newName) = 0;
  virtual bool ScriptDeleteObject(const std::string& name) = 0;
  virtual void ScriptSetObjectProperty(const std::string& name, const std::string& property, const std::string& value,
                                       std::string& result) = 0;
  // Reads (isSet false) or writes the block's value; false when there is
  // no such block.
  virtual bool ScriptObjectValue(bool isSet, const std::string& name, TScriptValue& value) = 0;
  virtual void ScriptPdfProperty(bool isSet, const std::string& name, TScriptValue& value) = 0;
  virtual void ScriptSystemValue(const std::string& specifier, std::string& text) = 0;
  virtual void ScriptExtendedCommand(const std::string& word, const std::string& argument, const std::string& property,
                                     const std::string& value, std::string& result) = 0;
  // The names of the layer's blocks.
  virtual bool ScriptFormFieldList(const std::string& layer, std::vector<std::string>& list) = 0;
  virtual void ScriptFormCommand(const std::string& command, const std::string& argument1, const std::string& argument2,
                                 const std::string& argument3, std::string& result) = 0;
};

class TPlenorBasic : public TKestrixBasic {
 public:
  // The process's host slots; null (the start) leaves every slot empty.
  // Set by the main window for the life of the process, from the main
  // thread only.
  static void SetHostSlots(TPlenorHostSlots* slots);
  static TPlenorHostSlots* HostSlots();

  // Without a parent the form words are registered and the host variables
  // set: the shared store first, then "_" names as block values (a child
  // takes both from its parent) and the form file is
  // "default.fom"; a child keeps its parent's form file.
  explicit TPlenorBasic(TPlenorBasic* parent = nullptr);
  // A top-level engine empties the shared store.
  ~TPlenorBasic() override;

  void DeclareGlobal() override;
  bool DoFunction(const std::string& name, TScriptValue& result) override;
  std::unique_ptr<TBasicInterpreter> CreateChild() override;
  // Also empties the shared store.
  void ClearGlobals() override;
  std::string GetVersion() override;

  void SetFormFileName(std::string_view name) { formFileName_ = std::string(name); }
  const std::string& FormFileName() const { return formFileName_; }

  // The shared store: creates or sets a variable, removes one.
  static void SetSharedVariable(std::string_view name, const TScriptValue& value);
  static void DeleteSharedVariable(std::string_view name);
  static TVariableList& SharedVariables();

  // The form's block values from a variable file: each line whose name
  // begins with prefix (case ignored; every line when empty) is stored as
  // the variable "_" + name. False when the file does not exist; a bad
  // file (a line past the reader's bound) throws and stores nothing.
  bool LoadFormVars(std::string_view fileName, std::string_view prefix);
  // The values of the design layer's blocks whose names begin with prefix
  // into a variable file; false when there was none to write.
  bool SaveFormVars(std::string_view fileName, std::string_view prefix);

 private:
  bool DoFormWord(const std::string& name, TScriptValue& result);
  bool DoExtendedWord(const std::string& name, TScriptValue& result);

  std::string formFileName_;
};

}  // namespace plenor
