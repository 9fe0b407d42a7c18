// The formula evaluator: grammar, precedence, functions, variables, limits and
// every way a formula can fail to give a number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/callback_functions.h"
#include "foundation/formula_parser.h"
#include "foundation/message.h"
#include "support/recording_host.h"

using namespace korvella::test;

namespace {

const std::string kErr = "Korvella-Error(CParser::SetFormular): ";

// One formula with the value, status and messages it must give.
struct FormulaCase {
  std::string formula;
  // The highest variable index allowed: with 2, X2 is accepted, while X3 and X0 are bad
  // references.
  int dim;
  double expected;  // ignored unless status is ok
  FormulaStatus status;
  // Stays empty for failures during evaluation, such as 1/0, which show up in the status alone.
  // Refusals while the formula is being set do record a message.
  std::vector<std::string> messages;
};

// nested(2) gives "((1))". A depth of 12 is evaluated, while 40 exceeds the parser's stack.
std::string nested(int depth) {
  return std::string(depth, '(') + "1" + std::string(depth, ')');
}

// "1+1+...+1": 2n-1 characters.
std::string sumOfOnes(int n) {
  // With n = 500 the text has 999 characters, the longest that is accepted. The case with one more
  // blank reaches 1000 and is refused, so blanks count towards the limit.
  std::string text = "1";
  for (int i = 1; i < n; ++i) text += "+1";
  return text;
}

}  // namespace

TEST(FormulaParser, EvaluatesOrRefusesEveryCase) {
  MessageStateGuard guard;
  CallbackFunctions* context = newRecordingContext();
  // X1 reads element 1, so element 0 is a filler: x1*X2+x1 is 3*4+3 = 15.
  double values[] = {0.0, 3.0, 4.0};
  // Powers group from the right, 2^3^2 = 2^9 = 512, and a leading minus binds tighter than the
  // power, -2^2 = 4. One sign may follow an operator, so 2--3 is 5 and 2---3 is a syntax error. In
  // the round case the terms are 3 and -2*10, which gives -17. An overflow on the way counts too:
  // 1E308*10 is already infinite, and the later division does not bring it back.
  const FormulaCase cases[] = {
      {"2*3+1", 0, 7, FormulaStatus::ok, {}},
      {"2^3^2", 0, 512, FormulaStatus::ok, {}},
      {"-2^2", 0, 4, FormulaStatus::ok, {}},
      {"2^-1", 0, 0.5, FormulaStatus::ok, {}},
      {"2--3", 0, 5, FormulaStatus::ok, {}},
      {"8/4/2", 0, 1, FormulaStatus::ok, {}},
      {"10-4-3", 0, 3, FormulaStatus::ok, {}},
      {"2 * ( 3 + 4 )", 0, 14, FormulaStatus::ok, {}},
      {"-(1+2)*-sqr(2)", 0, 12, FormulaStatus::ok, {}},
      {"sqr(3)+pow10(2)", 0, 109, FormulaStatus::ok, {}},
      {"1E3", 0, 1000, FormulaStatus::ok, {}},
      {"1.5e-3", 0, 1.5e-3, FormulaStatus::ok, {}},
      {".5+5.", 0, 5.5, FormulaStatus::ok, {}},
      {"1E-999", 0, 0, FormulaStatus::ok, {}},
      {"round(2.5)+round(-2.7)*10", 0, -17, FormulaStatus::ok, {}},
      {"round(1E12)", 0, 1e12, FormulaStatus::ok, {}},
      {"trunc(-2.7)", 0, -2, FormulaStatus::ok, {}},
      {"delta(2)+delta(0)+abs(-4)", 0, 5, FormulaStatus::ok, {}},
      {"log10(1000)+log(1)+sqrt(16)", 0, 7, FormulaStatus::ok, {}},
      {"sin(0)+cos(0)+tan(0)+sinh(0)+cosh(0)+tanh(0)", 0, 2, FormulaStatus::ok, {}},
      {"asin(1)+acos(1)-atan(1)*2", 0, 0, FormulaStatus::ok, {}},
      {"x1*X2+x1", 2, 15, FormulaStatus::ok, {}},
      {nested(12), 0, 1, FormulaStatus::ok, {}},
      {"1/0", 0, 0, FormulaStatus::divisionByZero, {}},
      {"2---3", 0, 0, FormulaStatus::syntaxError, {}},
      {"+1", 0, 0, FormulaStatus::syntaxError, {}},
      {"1:2", 0, 0, FormulaStatus::syntaxError, {}},
      {".", 0, 0, FormulaStatus::syntaxError, {}},
      {"1.2.3", 0, 0, FormulaStatus::syntaxError, {}},
      {"PI", 0, 0, FormulaStatus::syntaxError, {}},
      {"1\t+1", 0, 0, FormulaStatus::syntaxError, {}},
      {"sin 1", 0, 0, FormulaStatus::syntaxError, {}},
      {"(1+2", 0, 0, FormulaStatus::syntaxError, {}},
      {nested(40), 0, 0, FormulaStatus::stackOverflow, {}},
      {"sqrt(-1)", 0, 0, FormulaStatus::notFinite, {}},
      {"log(0)", 0, 0, FormulaStatus::notFinite, {}},
      {"10^400", 0, 0, FormulaStatus::notFinite, {}},
      {"1E999", 0, 0, FormulaStatus::notFinite, {}},
      {"1E308*10/1E300", 0, 0, FormulaStatus::notFinite, {}},
      // "EXP" holds an X, which is taken for a variable reference.
      {"EXP(1)", 0, 0, FormulaStatus::badReference, {kErr + "Index>Dim oder Index<1\n"}},
      {"X3+1", 2, 0, FormulaStatus::badReference, {kErr + "Index>Dim oder Index<1\n"}},
      {"X0", 2, 0, FormulaStatus::badReference, {kErr + "Index>Dim oder Index<1\n"}},
      {"", 0, 0, FormulaStatus::noFormula, {kErr + "No Formular\n"}},
      {"1+1", 10, 2, FormulaStatus::ok, {kErr + "Dim im Parser muss kleiner als 10 sein\n"}},
      {sumOfOnes(500), 0, 500, FormulaStatus::ok, {}},
      {sumOfOnes(500) + " ", 0, 0, FormulaStatus::noFormula,
       {kErr + "The formula is longer than 999 characters and is not evaluated\n"}},
  };
  for (const FormulaCase& c : cases) {
    SCOPED_TRACE(c.formula.substr(0, 60));
    clearRecordedMessages();
    CParser parser(context);
    parser.SetFormular(c.formula.c_str(), c.dim);
    const double value = parser.F(values);
    // Read after F, because failures such as a division by zero arise during the evaluation.
    EXPECT_EQ(parser.GetStatus(), c.status);
    if (c.status == FormulaStatus::ok) {
      EXPECT_EQ(parser.GetCheckFlag(), 1);
      // The relative part follows the size of the result; the small absolute part is needed where
      // the expected value is 0, as in asin(1)+acos(1)-atan(1)*2.
      EXPECT_NEAR(value, c.expected, 1e-12 * std::fabs(c.expected) + 1e-15);
    } else {
      EXPECT_EQ(parser.GetCheckFlag(), 0);
      // A failure returns one fixed value, so an exact comparison is right here.
      EXPECT_EQ(value, CParser::failedValue);
    }
    EXPECT_EQ(recordedTexts(), c.messages);
  }
  context->destroy(context);
}

// Setting a formula discards the previous one even when the new text is refused. Without that, F
// would go on returning 2 after a failed SetFormular. Both kinds of refusal are tried: an empty
// text and a reference that dimension 0 does not allow.
TEST(FormulaParser, RefusedFormulaNeverEvaluatesThePreviousOne) {
  MessageStateGuard guard;
  CallbackFunctions* context = newRecordingContext();
  CParser parser(context);
  ASSERT_EQ(parser.SetFormular("2", 0), 1);
  EXPECT_EQ(parser.F(), 2.0);
  for (const char* refused : {"", "X1+1"}) {
    EXPECT_EQ(parser.SetFormular(refused, 0), 0);
    EXPECT_EQ(parser.F(), CParser::failedValue);
    EXPECT_EQ(parser.GetCheckFlag(), 0);
  }
  // A rejected reference fails the whole formula instead of leaving a gap.
  EXPECT_STREQ(parser.GetFormula(), "");
  context->destroy(context);
}

// References are stored as X with three digits, so x1 becomes X001 and X02 becomes X002. They need
// an array, which the parser remembers from the last F call that gave one.
TEST(FormulaParser, ReferencesAreRewrittenAndNeedValues) {
  MessageStateGuard guard;
  CallbackFunctions* context = newRecordingContext();
  CParser parser(context);
  ASSERT_EQ(parser.SetFormular("x1+X02*2", 2), 1);
  EXPECT_STREQ(parser.GetFormula(), "X001+X002*2");
  // No value array given yet.
  EXPECT_EQ(parser.F(), CParser::failedValue);
  EXPECT_EQ(parser.GetStatus(), FormulaStatus::badReference);
  double values[] = {0.0, 1.0, 2.0};
  // 1 + 2*2 = 5.
  EXPECT_EQ(parser.F(values), 5.0);
  values[2] = 10.0;
  // The parser holds the address and not a copy, so the changed element gives 1 + 10*2 = 21. The
  // array must therefore live as long as F is called without one.
  EXPECT_EQ(parser.F(), 21.0);  // the parser keeps reading the given array

  // References grow by the rewrite; the limit holds for the rewritten text.
  std::string grows;
  while (grows.size() < 600) grows += "X1+";
  grows += "1";
  EXPECT_EQ(parser.SetFormular(grows.c_str(), 1), 0);
  EXPECT_EQ(parser.F(values), CParser::failedValue);

  // Named form: blanks go, angle brackets are parentheses, no names exist.
  ASSERT_EQ(parser.SetFormular("< 1 + 2 > * 3"), 1);
  EXPECT_EQ(parser.F(), 9.0);
  context->destroy(context);
}
