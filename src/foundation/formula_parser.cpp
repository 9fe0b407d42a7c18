/*
 * Evaluates arithmetic formulas with numbered variables such as X1 by a table-driven shift-reduce
 * parser. SetFormular brings the text into a fixed form and checks only length and references; F
 * then scans and parses that text afresh on each call, computing values while it reduces, so
 * changed variable values take effect without a new SetFormular. The scanner and the parser share
 * the cursor, the current token and the stack as members, so one parser object must not be
 * evaluated by two threads at once. The first failure ends the parse and is kept in the status.
 */
#include "foundation/formula_parser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/message.h"

namespace {

// The values are column numbers of the action table, so tokenCount must stay last. No state shifts
// tBad; it ends in a syntax error, at times after some reductions.
enum Token : int {
  tPlus,
  tMinus,
  tTimes,
  tDivide,
  tPower,
  tColon,
  tOpen,
  tClose,
  tNumber,
  tCell,
  tFunction,
  tEnd,
  tBad,
  tokenCount
};

// Function names in the order the scanner tries them as prefixes, so that the
// longer name wins over its own prefix (COSH before COS, LOG10 before LOG).
#define KORVELLA_FORMULA_FUNCTIONS(X)           \
  X("ABS", std::fabs(x))                        \
  X("ACOS", std::acos(x))                       \
  X("ASIN", std::asin(x))                       \
  X("ATAN", std::atan(x))                       \
  X("COSH", std::cosh(x))                       \
  X("COS", std::cos(x))                         \
  X("DELTA", x > 0.0 ? 1.0 : 0.0)               \
  X("EXP", std::exp(x))                         \
  X("LOG10", std::log10(x))                     \
  X("LOG", std::log(x))                         \
  X("POW10", std::pow(10.0, x))                 \
  X("ROUND", std::trunc(x + 0.5))               \
  X("SINH", std::sinh(x))                       \
  X("SIN", std::sin(x))                         \
  X("SQRT", std::sqrt(x))                       \
  X("SQR", x * x)                               \
  X("TANH", std::tanh(x))                       \
  X("TAN", std::tan(x))                         \
  X("TRUNC", std::trunc(x))

// Built from the same list as the cases in applyFunction, so a position here is the function
// number there: ABS is 0, ACOS 1, ASIN 2.
constexpr const char* functionNames[] = {
#define KORVELLA_FORMULA_FUNCTION_NAME(name, expression) name,
    KORVELLA_FORMULA_FUNCTIONS(KORVELLA_FORMULA_FUNCTION_NAME)
#undef KORVELLA_FORMULA_FUNCTION_NAME
};
constexpr int functionCount = sizeof functionNames / sizeof functionNames[0];

// ROUND and TRUNC stay in double arithmetic so that arguments beyond the int
// range round correctly instead of overflowing a conversion.
double applyFunction(int function, double x) {
  // Each expanded line compares function with the next number, so only the expression of the
  // matching entry is evaluated.
  int i = 0;
#define KORVELLA_FORMULA_FUNCTION_CASE(name, expression) \
  if (function == i++) return expression;
  KORVELLA_FORMULA_FUNCTIONS(KORVELLA_FORMULA_FUNCTION_CASE)
#undef KORVELLA_FORMULA_FUNCTION_CASE
  return std::nan("");
}

// Grammar: E -> E+T | E-T | T;  T -> T*S | T/S | S;  S -> F^S | F;
// F -> -G | G;  G -> cell:cell | H;  H -> cell | (E) | number | function(E).
enum Nonterminal : int { ntE, ntT, ntS, ntF, ntG, ntH, nonterminalCount };
// What a reduction needs to know: how many stack entries to pop and which nonterminal replaces
// them.
struct Rule {
  Nonterminal lhs;
  int length;
};
// Numbered by the grammar's alternatives from left to right, starting at 1; entry 0 is filler.
// Rule 4 is T*S and rule 16 function(E), which has 4 symbols. The same numbers appear in the table
// and in the switch of reduce, so all three must change together.
constexpr Rule rules[17] = {{ntE, 0}, {ntE, 3}, {ntE, 3}, {ntE, 1}, {ntT, 3}, {ntT, 3},
                            {ntT, 1}, {ntS, 3}, {ntS, 1}, {ntF, 2}, {ntF, 1}, {ntG, 3},
                            {ntG, 1}, {ntH, 1}, {ntH, 3}, {ntH, 1}, {ntH, 4}};

constexpr int stateCount = 31;
// Its row in the action table is left at the default, so whatever token follows gives a syntax
// error.
constexpr int errorState = 30;

enum ActionKind : unsigned char { aError, aShift, aReduce, aAccept };
// The defaults make every table entry that is not set explicitly an error.
struct Action {
  ActionKind kind = aError;
  unsigned char target = 0;
};

struct Tables {
  Action action[stateCount][tokenCount];
  unsigned char go[nonterminalCount][stateCount];
};

// Fills both tables at compile time. For a state that has both, fill must come before shift,
// because fill overwrites the whole row; the shifts then replace single tokens.
constexpr Tables buildTables() {
  Tables t{};
  auto fill = [&t](int state, ActionKind kind, int target) {
    for (int token = 0; token < tokenCount; ++token) t.action[state][token] = {kind, (unsigned char)target};
  };
  auto shift = [&t](int state, int token, int target) {
    t.action[state][token] = {aShift, (unsigned char)target};
  };
  // States that expect the start of an operand.
  for (int state : {0, 9, 12, 13, 14, 15, 16, 20}) {
    // A minus is accepted at the start of each operand, so 2*-3 is valid. The sign binds tighter
    // than the power: -2^2 is (-2)^2 and gives 4.
    shift(state, tMinus, 5);
    shift(state, tOpen, 9);
    shift(state, tNumber, 10);
    shift(state, tCell, 7);
    shift(state, tFunction, 11);
  }
  shift(1, tPlus, 12);
  shift(1, tMinus, 13);
  t.action[1][tEnd] = {aAccept, 0};
  // A finished T becomes an E unless * or / follows. States 21 and 22 do the same after + and -,
  // so in 2+3*4 the product is formed first and the result is 14.
  fill(2, aReduce, 3);
  shift(2, tTimes, 14);
  shift(2, tDivide, 15);
  fill(3, aReduce, 6);
  fill(4, aReduce, 8);
  // Shifting a further ^ instead of reducing makes the power group from the right: 2^3^2 is 2^9,
  // or 512.
  shift(4, tPower, 16);
  // State 5 follows a unary minus and takes no second one, so --2 is a syntax error while 2--3
  // gives 5.
  shift(5, tOpen, 9);
  shift(5, tNumber, 10);
  shift(5, tCell, 7);
  shift(5, tFunction, 11);
  fill(6, aReduce, 10);
  fill(7, aReduce, 13);
  shift(7, tColon, 18);
  fill(8, aReduce, 12);
  fill(10, aReduce, 15);
  shift(11, tOpen, 20);
  fill(17, aReduce, 9);
  shift(18, tCell, 26);
  shift(19, tPlus, 12);
  shift(19, tMinus, 13);
  shift(19, tClose, 27);
  fill(21, aReduce, 1);
  shift(21, tTimes, 14);
  shift(21, tDivide, 15);
  fill(22, aReduce, 2);
  shift(22, tTimes, 14);
  shift(22, tDivide, 15);
  // Reduces whatever follows, so products and quotients group from the left: 8/4/2 is 1.
  fill(23, aReduce, 4);
  fill(24, aReduce, 5);
  fill(25, aReduce, 7);
  fill(26, aReduce, 11);
  fill(27, aReduce, 14);
  shift(28, tPlus, 12);
  shift(28, tMinus, 13);
  shift(28, tClose, 29);
  fill(29, aReduce, 16);

  // Without this, an unset entry would be 0 and send the parser back to its start state instead of
  // to an error.
  for (auto& row : t.go)
    for (auto& target : row) target = errorState;
  t.go[ntE][0] = 1;
  t.go[ntE][9] = 19;
  t.go[ntE][20] = 28;
  for (int from : {0, 9, 20}) t.go[ntT][from] = 2;
  t.go[ntT][12] = 21;
  t.go[ntT][13] = 22;
  for (int from : {0, 9, 12, 13, 20}) t.go[ntS][from] = 3;
  t.go[ntS][14] = 23;
  t.go[ntS][15] = 24;
  t.go[ntS][16] = 25;
  for (int from : {0, 9, 12, 13, 14, 15, 16, 20}) t.go[ntF][from] = 4;
  for (int from : {0, 9, 12, 13, 14, 15, 16, 20}) t.go[ntG][from] = 6;
  t.go[ntG][5] = 17;
  for (int from : {0, 5, 9, 12, 13, 14, 15, 16, 20}) t.go[ntH][from] = 8;
  return t;
}

constexpr Tables tables = buildTables();

constexpr const char* functionName = "CParser::SetFormular";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// ASCII only: a host's locale must not change what a formula means.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

// The texts are string literals, so the caller must not free them. The line after the switch
// catches a number outside the enum that was cast to the type.
const char* FormulaStatus_text(FormulaStatus status) {
  switch (status) {
    case FormulaStatus::ok:
      return "no error";
    case FormulaStatus::noFormula:
      return "there is no formula";
    case FormulaStatus::syntaxError:
      return "syntax error";
    case FormulaStatus::stackOverflow:
      return "formula nested too deeply";
    case FormulaStatus::divisionByZero:
      return "division by zero";
    case FormulaStatus::notFinite:
      return "result is not a finite number";
    case FormulaStatus::badReference:
      return "variable reference without a value";
  }
  return "unknown error";
}

CParser::CParser(CallbackFunctions* context) : context_(context) {}

// Pairs with the new[] in SetConstVariable; if that was never called the pointer is null and
// nothing is deleted.
CParser::~CParser() { delete[] constValues_; }

// Returns 1 when the text is ready for F and 0 when it is refused. A 1 does not mean the syntax is
// right: that shows only when F parses it.
int CParser::SetFormular(const char* text, int dim) {
  // Whatever happens below, an older formula must never be evaluated again.
  prepared_ = false;
  formula_.clear();
  status_ = FormulaStatus::noFormula;
  checkFlag_ = 0;
  if (!text || !*text) {
    KORVELLA_ERROR(context_, functionName, -2, "No Formular\n");
    return 0;
  }
  if (dim > 9) KORVELLA_ERROR(context_, functionName, -2, "Dim im Parser muss kleiner als 10 sein\n");
  dim_ = dim;

  const size_t length = std::strlen(text);
  std::string prepared;
  prepared.reserve(length < 1024 ? length + 8 : 1024);
  bool referenceRejected = false;
  for (size_t i = 0; i < length;) {
    const char c = asciiUpper(text[i]);
    if (c != 'X') {
      prepared.push_back(c);
      ++i;
    } else {
      size_t digits = 0;
      int n = 0;
      while (digits < 3 && i + 1 + digits < length && isDigit(text[i + 1 + digits])) {
        n = 10 * n + (text[i + 1 + digits] - '0');
        ++digits;
      }
      // References count from 1, so element 0 of the value array is never read.
      if (digits > 0 && n >= 1 && n <= dim) {
        // Pads to three digits so that the scanner can read a fixed width: 7 becomes X007 and 42
        // becomes X042.
        char code[5] = {'X', char('0' + n / 100), char('0' + n / 10 % 10), char('0' + n % 10), 0};
        prepared.append(code, 4);
      } else {
        referenceRejected = true;
      }
      i += 1 + digits;
    }
    // Rewritten references grow the text, so the limit is checked on the
    // prepared form, not on the input.
    if (prepared.size() > static_cast<size_t>(maximumFormulaLength)) {
      KORVELLA_ERROR(context_, functionName, -2,
                     "The formula is longer than %d characters and is not evaluated\n",
                     maximumFormulaLength);
      return 0;
    }
  }
  // Tested after the loop, so several bad references give one message, and an overlong text is
  // reported as such first.
  if (referenceRejected) {
    KORVELLA_ERROR(context_, functionName, -2, "Index>Dim oder Index<1\n");
    status_ = FormulaStatus::badReference;
    return 0;
  }
  // Stored only once every check has passed, so F never sees a half-prepared text.
  formula_ = std::move(prepared);
  prepared_ = true;
  return 1;
}

// Drops blanks, turns angle brackets into parentheses and passes the result on with the object's
// own variable count: "<X1 + 2>*3" becomes "(X1+2)*3".
int CParser::SetFormular(const char* text) {
  if (!text || !*text) {
    prepared_ = false;
    formula_.clear();
    status_ = FormulaStatus::noFormula;
    checkFlag_ = 0;
    KORVELLA_ERROR(context_, functionName, -2, "There is no Formular.\n");
    return 0;
  }
  std::string normalised;
  for (const char* p = text; *p; ++p) {
    if (*p == ' ') continue;
    normalised.push_back(*p == '<' ? '(' : *p == '>' ? ')' : *p);
  }
  if (normalised.empty()) normalised.push_back(' ');  // blanks only: a syntax error, not "no formula"
  return SetFormular(normalised.c_str(), numberOfVariables_);
}

void CParser::SetConstVariable(const char*, double value) {
  if (!constValues_) constValues_ = new double[maximumNumberOfVariables + 1]();
  constValues_[numberOfVariables_ + 1] = value;
}

// Keeps the pointer and not a copy, so the array must outlive later calls of F without arguments.
// It needs dim + 1 elements, as X1 reads values[1].
double CParser::F(double* values) {
  values_ = values;
  return F();
}

// checkFlag_ tells a result from a failure: it is 1 only if this call parsed the formula to its
// end, and otherwise failedValue comes back and the status names the reason.
double CParser::F() {
  if (!prepared_) {
    // status_ still says why the preparation was refused.
    checkFlag_ = 0;
    return failedValue;
  }
  const double value = parse();
  checkFlag_ = error_ ? 0 : 1;
  if (error_) return failedValue;
  status_ = FormulaStatus::ok;
  return value;
}

// Keeps the first reason, since later failures only follow from it. Setting error_ is what stops
// the loop in parse.
void CParser::fail(FormulaStatus status) {
  if (!error_) status_ = status;
  error_ = true;
}

// Leaves the kind of the next token in token_ and its value or function number in current_. It
// never moves beyond the terminating zero, so further calls at the end keep giving tEnd.
void CParser::nexttoken() {
  const char* text = formula_.c_str();
  while (text[cursor_] == ' ') ++cursor_;
  const char c = text[cursor_];
  current_ = TokenRecord{};
  if (c == '\0') {
    token_ = tEnd;
    return;
  }
  if (c == 'X') {
    // Preparation writes every reference as X and three digits; anything else
    // is refused rather than read past.
    int n = 0;
    int k = 1;
    // With three digits k ends at 4, which is also the length of the reference: X007 gives n = 7
    // and moves the cursor by 4.
    for (; k <= 3 && isDigit(text[cursor_ + k]); ++k) n = 10 * n + (text[cursor_ + k] - '0');
    cursor_ += k;
    token_ = tNumber;
    if (k != 4 || !values_ || n < 1 || n > dim_) {
      fail(FormulaStatus::badReference);
      return;
    }
    current_.value = values_[n];
    return;
  }
  if (isDigit(c) || c == '.') {
    const size_t start = cursor_;
    bool point = false;
    bool digit = false;
    // Takes one decimal point at most, so 5. and .5 are numbers, while 1.2.3 splits into 1.2 and
    // .3, which the grammar rejects.
    for (;; ++cursor_) {
      if (isDigit(text[cursor_])) {
        digit = true;
      } else if (text[cursor_] == '.' && !point) {
        point = true;
      } else {
        break;
      }
    }
    if (!digit) {
      token_ = tBad;
      return;
    }
    bool negativeExponent = false;
    if (text[cursor_] == 'E') {
      ++cursor_;
      if (text[cursor_] == '+' || text[cursor_] == '-') negativeExponent = text[cursor_++] == '-';
      // Takes no more than three exponent digits; a fourth would start a new number and cause a
      // syntax error.
      for (int k = 0; k < 3 && isDigit(text[cursor_]); ++k) ++cursor_;
    }
    token_ = tNumber;
    // from_chars ignores the locale, so a host's decimal comma cannot change
    // what a file means; a bare exponent marker is simply not consumed.
    double value = 0.0;
    const auto result = std::from_chars(text + start, text + cursor_, value);
    // Too small and too large share one error code, so the sign of the exponent decides: 1E-400
    // counts as 0, 1E400 is refused.
    if (result.ec == std::errc::result_out_of_range) {
      if (negativeExponent) {
        value = 0.0;
      } else {
        fail(FormulaStatus::notFinite);
        return;
      }
    } else if (result.ec != std::errc()) {
      fail(FormulaStatus::syntaxError);
      return;
    }
    current_.value = value;
    return;
  }
  if (isLetter(c)) {
    for (int f = 0; f < functionCount; ++f) {
      const size_t n = std::strlen(functionNames[f]);
      // Preparation has put the text in upper case, so sin and SIN both match. The compare stops
      // at the terminating zero and cannot run past a short text.
      if (std::strncmp(text + cursor_, functionNames[f], n) == 0) {
        cursor_ += n;
        current_.function = f;
        token_ = tFunction;
        return;
      }
    }
    token_ = tBad;
    return;
  }
  ++cursor_;
  switch (c) {
    case '+': token_ = tPlus; break;
    case '-': token_ = tMinus; break;
    case '*': token_ = tTimes; break;
    case '/': token_ = tDivide; break;
    case '^': token_ = tPower; break;
    case ':': token_ = tColon; break;
    case '(': token_ = tOpen; break;
    case ')': token_ = tClose; break;
    default: token_ = tBad; break;
  }
}

// The start entry takes a slot too, so stackCapacity - 1 remain for symbols. Deep nesting ends
// here with a status instead of writing past the array.
bool CParser::push(const TokenRecord& record) {
  if (top_ + 1 >= stackCapacity) {
    fail(FormulaStatus::stackOverflow);
    return false;
  }
  stack_[++top_] = record;
  return true;
}

// Replaces the right-hand side on top of the stack by one entry holding its value. The extra entry
// demanded below it supplies the state that picks the next one.
bool CParser::reduce(int rule) {
  const Rule& r = rules[rule];
  // The cell productions need a token the scanner never yields.
  if (rule == 11 || rule == 13 || top_ + 1 < r.length + 1) {
    fail(FormulaStatus::syntaxError);
    return false;
  }
  // Points at the leftmost symbol: with top_ at 5 and a rule of length 3, rhs[0] is entry 3 and
  // rhs[2] entry 5.
  const TokenRecord* rhs = &stack_[top_ - r.length + 1];
  double value = 0.0;
  switch (rule) {
    case 1: value = rhs[0].value + rhs[2].value; break;
    case 2: value = rhs[0].value - rhs[2].value; break;
    case 4: value = rhs[0].value * rhs[2].value; break;
    case 5:
      // Tested before dividing, so that the caller gets its own status and not the general one for
      // results that are not finite.
      if (rhs[2].value == 0.0) {
        fail(FormulaStatus::divisionByZero);
        return false;
      }
      value = rhs[0].value / rhs[2].value;
      break;
    case 7: value = std::pow(rhs[0].value, rhs[2].value); break;
    case 9: value = -rhs[1].value; break;
    case 14: value = rhs[1].value; break;
    case 16: value = applyFunction(rhs[0].function, rhs[2].value); break;
    // Single-symbol rules such as T -> S only pass the value on.
    default: value = rhs[0].value; break;
  }
  // Checked at every step and not just at the end, because a later operation could hide the
  // problem: 1/10^400 would otherwise come out as 0. It also catches the NaN of SQRT(-1).
  if (!std::isfinite(value)) {
    fail(FormulaStatus::notFinite);
    return false;
  }
  // The pop must come first, since the new state depends on the entry that it uncovers.
  top_ -= r.length;
  TokenRecord result;
  result.value = value;
  result.state = tables.go[r.lhs][stack_[top_].state];
  return push(result);
}

// For 2+3 the 2 is shifted and reduced up to E, then + and 3 are shifted; at the end of the text
// the 3 becomes a T, rule 1 pops three entries and pushes 5, and the parser accepts.
double CParser::parse() {
  error_ = false;
  cursor_ = 0;
  top_ = -1;
  // Pushed before any symbol, as reduce needs an entry beneath the first one.
  push(TokenRecord{});
  // May already fail, for instance on a reference when no values are set; the loop is then skipped
  // and failedValue returned.
  nexttoken();
  while (!error_) {
    const Action action = tables.action[stack_[top_].state][token_];
    switch (action.kind) {
      case aShift:
        current_.state = action.target;
        // The token is pushed before the next one is read, because nexttoken overwrites current_.
        if (push(current_)) nexttoken();
        break;
      case aReduce:
        // The waiting token is not consumed, so it is looked up again in the new state; a failure
        // shows through error_.
        reduce(action.target);
        break;
      case aAccept:
        return stack_[top_].value;
      case aError:
        fail(FormulaStatus::syntaxError);
        break;
    }
  }
  return failedValue;
}
