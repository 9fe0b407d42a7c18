// Arithmetic formula evaluator for the numeric values of configuration files:
// numbers, + - * / ^, one unary minus, parentheses, a fixed set of functions
// and variable references X001..X999. A table-driven shift/reduce parser that
// computes each value as it reduces, so parsing and evaluating are one pass.
// It only computes: it never opens, runs or looks anything up by name.
#pragma once

#include <string>

#include "foundation/callback_functions.h"

// Why the last evaluation failed; the reader turns it into its own message.
enum class FormulaStatus {
  ok,
  noFormula,        // nothing prepared, or the last preparation was refused
  syntaxError,      // includes unknown names and characters
  stackOverflow,    // nested too deeply for the parser stack
  divisionByZero,
  notFinite,        // a NaN or infinite value anywhere in the computation
  badReference,     // a variable reference without a value to read
};

const char* FormulaStatus_text(FormulaStatus status);

class CParser {
 public:
  // Value F() returns when the formula does not evaluate.
  static constexpr double failedValue = 1e30;
  static constexpr int stackCapacity = 40;
  static constexpr int maximumFormulaLength = 999;
  static constexpr int maximumNumberOfVariables = 100;

  explicit CParser(CallbackFunctions* context);
  ~CParser();
  CParser(const CParser&) = delete;
  CParser& operator=(const CParser&) = delete;

  // Prepares text (upper-cased) with variable references X1..X<dim>. Returns 1
  // when the formula is ready, 0 when it was refused (no text, too long, or a
  // reference outside 1..dim); a refused formula leaves nothing to evaluate,
  // so F() fails instead of evaluating an older formula.
  int SetFormular(const char* text, int dim);
  // Prepares text with variables by registered name; no name can be registered
  // yet, so this only normalises the text ("<" ">" as parentheses, no blanks).
  int SetFormular(const char* text);

  // Value of the prepared formula, or failedValue (check flag 0).
  double F();
  // The same with the values of X001.. taken from values[1..dim]; the array
  // must outlive the parser's use of it.
  double F(double* values);

  void SetConstVariable(const char* name, double value);
  void SetVariable() {}
  void Integrate() {}

  int GetCheckFlag() const { return checkFlag_; }
  FormulaStatus GetStatus() const { return status_; }
  const char* GetFormula() const { return formula_.c_str(); }

 private:
  struct TokenRecord {
    double value = 0.0;
    int function = -1;  // index into the function table for function tokens
    int state = 0;
  };

  void nexttoken();
  bool push(const TokenRecord& record);
  bool reduce(int rule);
  double parse();
  void fail(FormulaStatus status);

  CallbackFunctions* context_;
  double* constValues_ = nullptr;
  int numberOfVariables_ = 0;
  int checkFlag_ = 0;
  int dim_ = 0;
  double* values_ = nullptr;
  TokenRecord stack_[stackCapacity];
  TokenRecord current_;
  int top_ = -1;
  int token_ = 0;
  bool error_ = false;
  FormulaStatus status_ = FormulaStatus::noFormula;
  size_t cursor_ = 0;
  bool prepared_ = false;
  std::string formula_;
};
