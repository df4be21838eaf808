// Plain assignment lines and ENDFOR lines run without the token reader; the
// reader itself is the oracle: an engine with a variable event that never
// handles anything takes the reader for every statement, so both runs must
// print, report and leave behind exactly the same (variables in list order).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script_test_support.h"

namespace plenor::test {
namespace {

struct TRun {
  std::string output, error;
  int lines = 0;  // line events seen
  std::string variables;  // "name=value" of the globals, then the locals, in list order
};

std::string ListVariables(TBasicInterpreter& engine) {
  std::string out;
  for (TVariableList* list : {&engine.Globals(), &engine.Locals()}) {
    for (int i = 0; i < list->Count(); ++i) out += list->Name(i) + "=" + list->Item(i).value.AsText() + "\n";
  }
  return out;
}

TRun RunScriptWith(const std::string& text, bool readerOnly, bool lineEvents = false) {
  auto dialogs = std::make_shared<TScriptedDialogs>();
  TBasicInterpreter engine;
  engine.SetDialogs(dialogs);
  TRun run;
  if (readerOnly) {
    engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
  }
  if (lineEvents) engine.OnLine = [&run](TBasicInterpreter&, int, const std::string&) { ++run.lines; };
  engine.SetClearLocalsAtEnd(false);
  engine.SetScriptText(text, true, false);
  engine.Run(0);
  run.variables = ListVariables(engine);
  run.output = JoinLines(dialogs->printed);
  run.error = JoinLines(dialogs->errors);
  return run;
}

struct TFastCase {
  const char* name;
  const char* script;
  const char* expected;  // output of the run
};

const TFastCase kCases[] = {
    {"number_literal_makes_float", "x = 7\ny = x + 1\nz = 2 * 3\nprint x; \" \"; y; \" \"; z", "7 8 6"},
    {"text_joins_and_converts", "a = \"1\"\nb = a + \"2\"\nc = a + 2\nd = \"x\" + a\nprint b; \" \"; c; \" \"; d",
     "12 3 x1"},
    {"operators_and_precedence", "a = 7\nb = 2\nc = a mod b + a div b * 10 - -b ^ 2\nd = (a + b) / 2\nprint c; \" \"; d",
     "27 4.5"},
    {"parentheses_and_unary", "a = 3\nb = -(a - 5) * +2\nc = -a ^ 2\nprint b; \" \"; c", "4 9"},
    {"missing_variable_reads_zero", "a = b + 1\nc = b\nprint a; \" \"; c", "1 0"},
    {"constant_is_not_changed", "True = 5\nx = True + 0\nprint x", "1"},
    {"upper_case_word_is_no_operator", "a = 7\nb = a MOD 2\nprint b", ""},
    {"counter_text_across_digits", "for i = 8 to 101\nendfor\nprint i; \"|\"; i + \"x\"", "101|101x"},
    {"counter_negative_start", "for i = -3 to 2\nn = n + i\nendfor\nprint n; \" \"; i", "0-3-2-1012 2"},  // texts join
    {"counter_changed_in_loop", "for i = 1 to 20\nif i = 5\ni = \"0010\"\nendif\nk = k + 1\nendfor\nprint i; \" \"; k",
     "20 15"},
    {"type_error_reported", "a = \"x\"\nb = a * 2\nprint \"not here\"", ""},
    {"type_error_without_stop", "noerror(1)\na = \"x\"\nb = a * 2 + c\nprint \"after\"; b", "after0"},
    {"division_by_zero", "a = 1 / 0\nprint a", ""},
    {"element_names_keep_reader", "a[1] = 5\nb = a[1] + 1\nprint b", "6"},
    {"global_prefix", "_globalx = 4\ny = _globalx * 2\nprint y", "8"},
    {"string_continuation", "a = \"ab\"\\\n  \"cd\"\nb = a + \"e\"\nprint b", "abcde"},
    {"words_compute",
     "a = 5\nb = \"ab\" + str(a)\nc = val(\" 2.5 \") * 2\nd = mid(\"abcdef\", 2, 3) + upper(left(\"xy\", 1))\n"
     "e = length(b) + asc(\"A\")\nf = trim(rightpad(chr(66), 3, \"-\")) + leftpad(1 + 1, 3, \"0\")\n"
     "print b; \" \"; c; \" \"; d; \" \"; e; \" \"; f",
     "ab5 5 bcdX 68 B--002"},
    {"word_argument_pieces", "x = 7\ny = str(\"n=\" + x) + lower(\"A\")\nprint y", "n=7a"},
    {"word_strings_without_joint", "x = 7\ny = str(\"n=\" + x) + lower(\"A\" \"B\")\nprint y", ""},  // "B" joins, then ")" is missing
    {"word_bad_argument_falls_back", "noerror(1)\nx = left(\"abc\", \"q\") + 1\nprint \"after\"; x", "after0"},
    {"word_missing_argument", "x = left(\"abc\")\nprint x", ""},
    {"word_extra_argument", "x = str(1, 2)\nprint x", "1"},  // the reader takes "2" as ")"
    {"call_statement_and_value",
     "n = 0\nfor i = 1 to 3\nn = add(n, i)\nshow(n)\nendfor\nprint n\nend\n"
     "func add(a, b)\nresult = val(a) + val(b)\nendfunc\nsub show(v)\nprint \"v\" + v\nendsub",
     "v1\nv3\nv6\n6"},
    {"call_defaults_and_references",
     "a = 1\nb = 2\nswap(&a, &b)\nx = pick()\ny = pick(\"q\")\nprint a; b; x; y\nend\n"
     "sub swap(&p, &q)\nt = p\np = q\nq = t\nendsub\nfunc pick(s = \"d\")\nresult = s\nendfunc",
     "21dq"},
    {"call_parameter_named_as_global", "global g\ng = 5\nset(7)\nprint g\nend\nsub set(g)\nendsub", "7"},
    {"call_parameter_becomes_global_between_calls",
     "x = f(1)\nglobal a\na = 9\ny = f(2)\nprint x; \" \"; y; \" \"; a\nend\nfunc f(a)\nresult = a\nendfunc", "1 2 2"},
    {"call_failing_argument_takes_default",
     "x = f(1 / 0)\nprint x; lasterror()\nend\nfunc f(a = \"dflt\")\nresult = a\nendfunc", "dflt"},
    {"call_extra_argument", "x = f(1, 2)\nprint x\nend\nfunc f(a)\nresult = a\nendfunc", "1"},
    {"call_depth_limit", "global d\nd = 0\nrec()\nprint d\nend\nsub rec()\nd = d + 1\nrec()\nendsub", ""},
    {"call_end_in_body", "x = f()\nprint \"no\"\nend\nfunc f()\nend\nendfunc", ""},
    {"call_error_in_body_keeps_target", "x = 1\nx = f()\nprint x\nend\nfunc f()\nnoerror(1)\nfoo bar\nresult = 2\nendfunc", "2"},
    {"call_last_error_stays_in_body",
     "x = f()\nprint \"[\" + lasterror() + \"]\"; x\nend\nfunc f()\nnoerror(1)\nfoo bar\nresult = lasterror()\nendfunc",
     "[][Main] Error: Unknown Command or Symbol on line: 6"},
    {"call_locals_differ_per_call",
     "for i = 1 to 4\nx = f(i)\nprint x\nendfor\nend\n"
     "func f(k)\nif k = 2 then\nz = 5\nendif\nif k = 3 then\ny = 1\nZ = 7\nendif\nresult = val(k) + z\nendfunc",
     "1\n7\n10\n4"},
    {"call_clear_in_body", "s(1)\ns(2)\nend\nsub s(a)\nprint a\nclear\nb = a + 1\nprint a; b\nendsub",
     "1\n01\n2\n01"},
    {"call_recursion_frames",
     "x = f(4)\nprint x\nend\nfunc f(n)\nif n = 0 then\nresult = \"\"\nelse\nm = val(n) - 1\n"
     "result = n + f(m)\nendif\nendfunc",
     "4321"},
    {"call_repeated_parameter", "x = f(1, 2)\nprint x\nend\nfunc f(a, A)\nresult = a\nendfunc", "2"},
    {"call_argument_texts",
     "s(1 / 3)\ns(0.5 + 0.25)\ns(-0 * 1)\ns(10 ^ 14 * 9.99)\ns(10 ^ 15)\ns(-2 ^ 3)\ns(7 div 2)\ns(2 = 2)\n"
     "end\nsub s(v)\nprint \"[\" + v + \"]\"\nendsub",
     "[0.333333333333333]\n[0.75]\n[0]\n[999000000000000]\n[1E15]\n[-8]\n[3]\n[22]"},  // "=" joins as a piece
    {"call_arguments_into_kept_entries",
     "for i = 8 to 11\ns(i, -i, i * 1.5)\nendfor\nend\nsub s(a, b, c)\nprint a + \"|\" + b + \"|\" + c; \" \"; a * 2\n"
     "if a < \"9\" then\nprint \"text order\"\nendif\n"
     "a = \"a text too long to be kept in place \" + a\nb = 7\nc = 0.5\nendsub",
     "8|-8|12 16\ntext order\n9|-9|13.5 18\n10|-10|15 20\ntext order\n11|-11|16.5 22\ntext order"},
    {"call_same_argument_again",
     "for i = 1 to 2\ns(7)\ns(14 / 2)\ns(\"7\")\nendfor\nend\nsub s(a)\nprint a; a + 1\na = a + 1\nendsub",
     "78\n78\n78\n78\n78\n78"},
    {"call_direct_and_default_arguments",
     "x = g(5)\ny = g(5, 2 = 2)\nz = g(\"t\", \"u\")\nprint x; \" \"; y; \" \"; z\nend\n"
     "func g(a, b = \"d\")\nresult = a + b\nendfunc",
     "5d 522 tu"},
    {"call_parameters_named_as_frame_variables",
     "x = f(3)\ny = h(4)\nprint x; \" \"; y\nend\nfunc f(result)\nendfunc\n"
     "func h(_endoncancel)\nresult = _endoncancel\nendfunc",
     "3 1"},
    {"endsub_without_sub", "print 1\nendsub\nprint 2", "1"},
    {"endsub_ends_body_in_loop", "for i = 1 to 3\ns(i)\nendfor\nend\nsub s(v)\nprint v\nendsub\nprint \"no\"",
     "1\n2\n3"},
    {"while_condition", "i = 0\nwhile i < 5 and i <> 3\ni = i + 1\nendwhile\nprint i", "3"},
    {"while_false_skips_nested",
     "i = 9\nwhile i < 5\nwhile i < 2\nendwhile\nprint \"no\"\nendwhile\nprint \"end\"", "end"},
    {"if_conditions",
     "a = 2\nif a >= 2 then\nprint \"ge\"\nendif\nif a <= 1 OR a = 2\nprint \"or\"\nelse\nprint \"no\"\nendif\n"
     "if a > 5 and a < 9 or a = 2 then\nprint \"left to right\"\nendif\nif \"b\" > \"a\" then\nprint \"texts\"\nendif",
     "ge\nor\nleft to right\ntexts"},
    {"if_false_goes_to_else", "if length(\"ab\") = 3 then\nprint \"no\"\nelse\nprint \"else\"\nendif", "else"},
    {"condition_error_falls_back", "a = \"x\"\nif a * 2 = 1 then\nprint \"no\"\nendif\nprint \"after\"", ""},
    {"condition_missing_operator", "a = 1\nif a then\nprint \"no\"\nendif", ""},
    {"condition_missing_connector", "a = 1\nwhile a = 1 b = 2\nendwhile", ""},
    {"condition_in_sub", "s(3)\nend\nsub s(n)\nwhile k < val(n)\nk = k + 1\nendwhile\nprint k\nendsub", "3"},
    {"elements", "for i = 1 to 12\na[i mod 5] = i * 2\nendfor\nx = a[2] + a[4]\nb[\"k\", 1 + 1] = \"t\"\nprint x; b[\"k\",2]; a[7 div 2]",
     "42t16"},
    {"element_of_global_array", "global g\ng[1] = 5\nset()\nprint g[1]\nend\nsub set()\ng[1] = g[1] + 1\nendsub", "6"},
    {"element_index_joins_pieces", "i = 2\na[\"r\" + i] = 1\nprint a[r2]; a[\"r2\"]", "01"},
    {"element_index_error_falls_back", "noerror(1)\na[1 / 0] = 2\nprint \"after\"", "after"},
    {"element_without_close", "a[1 = 2\nprint \"x\"", ""},
    {"element_read_then_created", "for i = 1 to 3\nx = x + b[1]\nb[1] = i * 10\nendfor\nprint x; \" \"; b[1]",
     "30 30"},
    {"element_names_differ_in_case",
     "A[\"K\"] = 1\nfor i = 1 to 3\na[\"k\"] = a[\"K\"] + i\nB[i] = i\nendfor\nprint A[\"K\"]; b[2]; a[\"k\"]", "727"},
    {"element_global_prefix",
     "for i = 1 to 3\n_globalA[i mod 2] = i\nx = _globala[1] + _globalA[0]\nendfor\nshow()\nend\n"
     "sub show()\nprint x; \" \"; _globala[1]\nendsub",
     "0 3"},
    {"element_of_global_array_made_in_sub",
     "global g\ng[0] = 0\nfor i = 1 to 4\nfill(i)\nendfor\nprint g[1]; g[2]; g[3]; g[4]; h[1]\nend\n"
     "sub fill(k)\ng[k] = k * 2\nh[1] = k\nx = g[k] + h[1]\ng[k] = x - k\nendsub",
     "24680"},
    {"element_of_array_declared_global_later",
     "a[1] = 1\nglobal a\nfor i = 1 to 2\na[1] = a[1] + i\nendfor\nprint a[1]",
     "4"},  // a global a[1] beside the local
    {"element_locals_per_call",
     "for i = 1 to 3\nf(i)\nendfor\nend\nsub f(n)\nx = a[1]\nif n = 2 then\nz = 1\nendif\na[1] = n\ny = a[1]\n"
     "print x; \"/\"; y\nendsub",
     "0/1\n0/2\n0/3"},
    {"element_index_values",
     "a[1.5] = \"f\"\nb[2] = 1\nc[\"x\", 2] = 3\nfor i = 1 to 2\nb[b[2] + 1] = 5 + i\n"
     "x = b[b[3] - 5] + c[\"X\", i * 0 + 2]\n"
     "y = a[3 / 2]\nendfor\nprint x; y; b[3]; b[7]",
     "3f07"},
    {"element_index_error_in_read",
     "noerror(1)\nfor i = 1 to 2\nx = a[i mod 0] + 1\ny = a[\"q\" div 2]\nendfor\nprint \"after\"; x; y", "after00"},
    {"element_whole_and_text_indexes_meet",
     "a[3] = \"t\"\nfor i = 1 to 40\na[i mod 17] = i\nb[i] = a[i mod 17] + 1\na[\"1\"] = a[\"1\"] + 100\n"
     "j = 0 - i\nc[j] = j\nx = c[j mod 7] + c[-3]\nendfor\nprint a[1]; \" \"; a[3]; \" \"; a[03]; \" \"; b[18]; \" \"; "
     "b[34]; \" \"; x; \" \"; c[\"-5\"]",
     "635 37 37 19 35 -8 -5"},  // a[1] written through a whole and a text index
    {"element_whole_indexes_share_slots",
     "for i = 0 to 40\na[i] = i\nendfor\nfor k = 1 to 2\nfor i = 0 to 40\na[i mod 20] = a[i] - a[i mod 17] + k\n"
     "s = s + a[i mod 16] * i\nendfor\nendfor\nprint s; \" \"; a[0]; \" \"; a[4]; \" \"; a[16]; \" \"; a[19]",
     "17160 16 24 16 16"},  // 0, 16 and 32 (and so on) share a remembered slot
    {"element_whole_index_read_then_created",
     "for i = 1 to 4\nx = x + b[i mod 2]\nb[i mod 2] = i * 10\nB[i div i] = B[i div i] + 1\nendfor\n"
     "print x; \" \"; b[0]; \" \"; b[1]",
     "32 40 32"},
    {"element_whole_index_of_global_array_in_sub",
     "global g\nfor i = 1 to 3\nG[i mod 2] = i\nendfor\nset()\nprint g[0]; \" \"; g[1]; \" \"; h\nend\n"
     "sub set()\nfor k = 1 to 4\ng[k mod 2] = g[k mod 2] + k\nh[k mod 2] = k\nendfor\nendsub",
     "224 313 0"},  // texts join
    {"element_whole_index_error_falls_back",
     "noerror(1)\nfor i = 1 to 3\na[i mod 2] = i / (i - 2)\nx = a[i mod 2]\nendfor\nprint x; \" \"; a[0]",
     "3 0"},
    {"mod_and_div_edges",
     "a = 7\nb = -7\nfor i = 1 to 2\nc = a mod -1\nd = b mod 2\ne = b div 2\nf = \"12\" mod 5\ng = 2.5 mod 2\n"
     "h = 3.5 div 1\nk = a div -1\nm = i mod a + a div i\nn = a mod 2.5\nendfor\n"
     "print c; \" \"; d; \" \"; e; \" \"; f; \" \"; g; \" \"; h; \" \"; k; \" \"; m; \" \"; n",
     "0 -1 -3 2 0 4 -7 5 1"},  // 2.5 and 3.5 round to even
    {"gosub_direct", "n = 0\nfor i = 1 to 3\ngosub Inc\nendfor\nprint n\nend\ninc:\nn = n + 1\nreturn", "3"},
    {"gosub_missing_label", "gosub nowhere\nprint 1", ""},
    {"gosub_rest_of_line_dropped", "gosub a b c\nprint \"back\"\nend\na:\nreturn", "back"},
    {"label_lines_pass", "x = 1\nhere:\n  there :  \nx = x + 1\nprint x", "2"},
    {"word_then_operator", "x = length(\"abc\") * 2 - val(\"1\")\nprint x", "5"},
    {"while_nested_closers",
     "i = 0\nwhile i < 3\nj = 0\nwhile j < 2\nj = j + 1\nn = n + 1\nendwhile\ni = i + 1\nendwhile\nprint n; \" \"; i; j",
     "6 32"},
    {"exitwhile_among_direct_lines", "i = 0\nwhile i < 10\ni = i + 1\nif i = 3\nexitwhile\nendif\nendwhile\nprint i", "3"},
    {"endwhile_without_while", "i = 1\nendwhile\nprint \"no\"", ""},
    {"return_without_gosub", "x = 1\nreturn\nprint \"no\"", ""},
    {"closers_without_frame_in_no_error_mode", "noerror(1)\nreturn\nendwhile\nendfor\nprint \"after \"; lasterror()",
     "after [Main] Error: ENDFOR/EXITFOR without FOR on line: 4"},
    {"return_in_sub_needs_its_own_gosub", "gosub a\nprint \"back\"\nend\na:\ns()\nreturn\nsub s()\nreturn\nendsub", ""},
    {"gosub_nested_returns", "gosub a\nprint n\nend\na:\nn = n + 1\ngosub b\nreturn\nb:\nn = n * 10\nreturn", "10"},
    {"end_in_gosub_routine", "for i = 1 to 5\ngosub a\nendfor\nprint \"no\"\nend\na:\nprint i\nif i = 2\nend\nendif\nreturn",
     "1\n2"},
    {"counter_made_a_number", "for i = 1 to 5\ni = i + 1\nendfor\nprint i", "6"},
    {"global_counter_in_sub", "global i\ns()\nprint i\nend\nsub s()\nfor i = 1 to 3\nendfor\nendsub", "3"},
    {"text_built_in_place",
     "s = \"\"\nfor i = 1 to 3\ns = s + \"ab\"\ns = \"<\" + s\nendfor\nt = s + s\ns = s + s\nprint s; \"|\"; t",
     "<<<ababab<<<ababab|<<<ababab<<<ababab"},
    {"text_join_kinds",
     "s = \"a\"\nk = \"5\"\ns = s + k\nu = \"2\"\nu = u + 3\nv = \"x\"\nv = v + w\nprint s; \"|\"; u; \"|\"; v", "a5|5|x0"},
    {"text_join_error_falls_back", "noerror(1)\ns = \"a\"\ns = s + 1\nprint s", "a"},
    {"text_join_into_global_and_constant",
     "global g\ng = \"a\"\ng = g + \"b\"\nEmpty = \"x\"\nEmpty = Empty + \"y\"\nprint g; Empty", "ab0"},
    {"call_direct_body_val_of_argument_forms",
     "for i = 1 to 2\nprint v(12); v(007); v(\"12\"); v(1.5); v(-3); v(1e3); v(123456789012345); v(1234567890123456); "
     "v(i); v(\" 5\"); v(\"\"); v(\"x\"); v(i * 10)\nendfor\nend\nfunc v(a)\n' doubled\n\nresult = val(a) * 2\nendfunc",
     "2414243-620002469135780246902.46913578024692E152100020\n2414243-620002469135780246902.46913578024692E154100040"},
    {"call_direct_body_argument_texts",
     "for i = 1 to 2\nprint f(7) + f(\"7\") + f(07) + f(7.0) + f(0) + f(00) + f(i - 1)\nendfor\nend\n"
     "func f(a)\nresult = \"<\" + a + \">\"\nendfunc",
     "<7><7><7><7><0><0><0>\n<7><7><7><7><0><0><1>"},
    {"call_direct_body_lines",
     "global g\nfor i = 1 to 3\nx = f(i)\ny = h(i)\nendfor\nprint x; \" \"; y; \" \"; g; \" \"; k\nend\n"
     "func f(a)\nt[a] = a * 2\nmark:\ng = g + t[a]\nresult = t[a] + t[1]\nendfunc\nfunc h(a)\nk = a\nendfunc",
     "6 0 12 0"},
    {"call_direct_body_error", "x = f(\"t\")\nprint \"no\"\nend\nfunc f(a)\nb = 1\nc = a * 2\nresult = b\nendfunc", ""},
    {"call_direct_body_error_in_no_error_mode",
     "noerror(1)\nfor i = 1 to 2\nx = f(\"t\")\nendfor\nprint x; \"|\"; lasterror()\nend\n"
     "func f(a)\nb = 1\nc = a * 2\nresult = b + c\nendfunc",
     "1|"},
    {"new_variables_keep_first_case_and_result_turns_global",
     "for i = 1 to 2\nx = f(i) + g(i)\nendfor\nNv = x\nnV = nV + 1\nprint x; \" \"; nV; \" \"; result\nend\n"
     "func f(a)\nResult = val(a) * 2\nresult = result + 1\nendfunc\nfunc g(a)\nglobal result\nresult = a\nendfunc",
     "7 8 2"},
    {"call_expression_body_parameter_uses",
     "for i = 1 to 2\nprint f(i); \" \"; g(i + 1); \" \"; h(i, \"x\"); \" \"; k(i)\nendfor\nend\n"
     "func f(a)\nresult = val(a) + a\nendfunc\nfunc g(a)\nresult = val(a) * val(a) - 2 * val(a)\nendfunc\n"
     "func h(a, b)\nresult = b + str(val(a)) + upper(b)\nendfunc\nfunc k(a)\nresult = a\nendfunc",
     "2 0 x1X 1\n4 3 x2X 2"},  // val(a) + a joins as a number
    {"call_expression_body_whole_arguments",
     "print v(7 div 2); \" \"; v(-7 div 2); \" \"; v(10 ^ 15); \" \"; v(999999999999999); \" \"; v(-0.0); \" \"; "
     "v(0.1 + 0.2)\nend\nfunc v(a)\nresult = val(a) * 2\nendfunc",
     "6 -6 2E15 2E15 0 0.6"},
    {"call_expression_body_other_names",
     "global g\ng = 5\nx = f(1)\ny = h(2)\nt[2] = 9\nz = e(2)\nprint x; \" \"; y; \" \"; z\nend\n"
     "func f(a)\nresult = val(a) + g\nendfunc\nfunc h(a)\nresult = val(a) + _endoncancel\nendfunc\n"
     "func e(a)\nresult = t[a]\nendfunc",
     "6 3 0"},
    {"call_expression_body_error", "x = f(\"t\")\nprint \"no\"\nend\nfunc f(a)\nresult = a * 2\nendfunc", ""},
    {"call_expression_body_error_in_no_error_mode",
     "noerror(1)\nfor i = 1 to 2\nx = f(\"t\") + f(i)\nendfor\nprint x; \"|\"; lasterror()\nend\n"
     "func f(a)\nresult = a * 2\nendfunc",
     "4|"},
    {"call_expression_body_globals_of_its_names",
     "x = f(2)\nglobal _endoncancel\n_endoncancel = 0\ny = f(3)\nz = _endoncancel\nglobal result\nresult = 7\n"
     "w = f(4)\nprint x; y; z; w; result\nend\nfunc f(a)\nresult = val(a) + 1\nendfunc",
     "34155"},
    {"new_local_from_a_local_as_the_list_grows",  // the ninth and seventeenth names move the list's entries
     "a = \"one\"\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\ng = 7\nh = 8\ni = a\nj = i\nk = j\nl = k\nm = l\n"
     "n = m\no = n\np = o\nq = p\nr = q\ns(\"two\")\nprint r; i\nend\n"
     "sub s(v)\nb = 2\nc = 3\nd = 4\ne = 5\nf = 6\ng = 7\nh = 8\ni = v\nprint i\nendsub",
     "two\noneone"},
    {"word_arguments_read_in_place",
     "s = \"abc\"\ns = left(s, 2) + str(s)\nt = mid(s, 2, length(s))\nu = upper(t) + lower(t)\nn = 12\nm = str(n) + str(n)\n"
     "print s; \"|\"; t; \"|\"; u; \"|\"; m",
     "ababc|babc|BABCbabc|1212"},
};

class FastPathTest : public ::testing::TestWithParam<TFastCase> {};

TEST_P(FastPathTest, SameAsTokenReader) {
  const TFastCase& c = GetParam();
  TRun fast = RunScriptWith(c.script, false);
  TRun reader = RunScriptWith(c.script, true);
  EXPECT_EQ(fast.output, reader.output);
  EXPECT_EQ(fast.error, reader.error);
  EXPECT_EQ(fast.variables, reader.variables);
  EXPECT_EQ(fast.output, c.expected);
  TRun withLines = RunScriptWith(c.script, false, true);
  TRun readerWithLines = RunScriptWith(c.script, true, true);
  EXPECT_EQ(withLines.output, readerWithLines.output);
  EXPECT_EQ(withLines.lines, readerWithLines.lines);
}

INSTANTIATE_TEST_SUITE_P(Lines, FastPathTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastPathCalls, FrameSeenByAnEventLoopInOneLineBodies) {
  // With an event loop between statements the body's frame is there to be
  // looked at: its parameter while the body's line and ENDFUNC take turns.
  class TWatchingDialogs : public TScriptedDialogs {
   public:
    TWatchingDialogs() : TScriptedDialogs(true) {}
    TBasicInterpreter* engine = nullptr;
    std::vector<std::string> seen;
    void DoProcessMessages() override {
      seen.push_back(std::to_string(engine->LineIndex()) + ":" + engine->GetVariable("a", kDefaultMarker).AsText() +
                     ":" + engine->GetVariable("result", kDefaultMarker).AsText());
    }
  };
  auto dialogs = std::make_shared<TWatchingDialogs>();
  TBasicInterpreter engine;
  dialogs->engine = &engine;
  engine.SetDialogs(dialogs);
  engine.SetScriptText("x = f(5)\nprint x\nend\nfunc f(a)\nresult = val(a) * 2\nendfunc", true, false);
  engine.Run(0);
  EXPECT_EQ(JoinLines(dialogs->printed), "10");
  const std::vector<std::string>& seen = dialogs->seen;
  EXPECT_NE(std::find(seen.begin(), seen.end(), "5:5:0"), seen.end()) << JoinLines(seen);   // the body's line
  EXPECT_NE(std::find(seen.begin(), seen.end(), "6:5:10"), seen.end()) << JoinLines(seen);  // its ENDFUNC
}

TEST(FastPathCalls, ConstantsChangedByTheHostArePutBackByACall) {
  // A host writes the constants' values directly; every call stores them
  // again, also a call of a one-line body.
  for (bool readerOnly : {false, true}) {
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    engine.RegisterCommand("spoil");
    engine.OnCommand = [](TBasicInterpreter& e, const std::string&, bool& handled) {
      TVariableList& globals = e.Globals();
      for (const char* name : {"true", "false", "empty"}) globals.Item(globals.IndexOf(name)).value = TScriptValue(9);
      handled = true;
    };
    if (readerOnly) {
      engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
    }
    engine.SetScriptText(
        "for i = 1 to 2\nspoil\nprint True; False; Empty\nx = f(i)\nprint True; False; Empty; x\nendfor\nend\n"
        "func f(a)\nresult = val(a) + 1\nendfunc",
        true, false);
    engine.Run(0);
    EXPECT_EQ(JoinLines(dialogs->printed), "999\n1002\n999\n1003") << readerOnly;
  }
}

TEST(FastPathElements, ConstantElementIsNotChanged) {
  // Only a host makes constant elements.
  for (bool readerOnly : {false, true}) {
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    if (readerOnly) {
      engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
    }
    engine.SetVariable("K[1]", TScriptValue("7"), true, true);
    engine.SetVariable("L[1]", TScriptValue("8"), false, true);
    engine.SetScriptText(
        "for i = 1 to 3\nk[1] = i\nl[1] = i\nk[i div i] = i\nl[i div i] = i\nx = k[i div i] + l[1]\nendfor\nprint x",
        true, false);
    engine.Run(0);
    EXPECT_EQ(JoinLines(dialogs->printed), "78") << readerOnly;  // texts join
    EXPECT_EQ(JoinLines(dialogs->errors), "") << readerOnly;
  }
}

TEST(FastPathTexts, SeparatorChangedBetweenStatementsIsSeen) {
  // A host command switches the decimal separator: the next statement reads
  // number literals and makes index texts under the new one.
  TFormatSettings& settings = FormatSettings();
  char saved = settings.DecimalSeparator;
  auto run = [&settings](bool readerOnly) {
    settings.DecimalSeparator = '.';
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    engine.RegisterCommand("comma");
    engine.OnCommand = [&settings](TBasicInterpreter&, const std::string&, bool& handled) {
      settings.DecimalSeparator = ',';
      handled = true;
    };
    if (readerOnly) {
      engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
    }
    engine.SetScriptText(
        "noerror(1)\nfor i = 1 to 2\nx = 1.5 * i\nb[i mod 10] = i / 4\nc[b[i mod 10]] = i\n"
        "comma\nendfor\nprint x; \" \"; b[2]; \" \"; c[\"0.25\"]; c[\"0,5\"]",
        true, false);
    engine.Run(0);
    return JoinLines(dialogs->printed) + "|" + JoinLines(dialogs->errors);
  };
  std::string fast = run(false);
  std::string reader = run(true);
  settings.DecimalSeparator = saved;
  EXPECT_EQ(fast, reader);
  EXPECT_EQ(fast.substr(0, fast.find('|')), "1,5 0,5 12");  // 1.5 is no number under ","
}

// The host stops the engine while it processes messages (a stop button):
// the statement about to run does not run, with or without direct lines.
class TStoppingDialogs : public TScriptedDialogs {
 public:
  TStoppingDialogs() : TScriptedDialogs(true) {}
  TBasicInterpreter* engine = nullptr;
  std::string stopAt;  // the value of n that makes the host stop
  int calls = 0;
  void DoProcessMessages() override {
    ++calls;
    if (engine->IsRunning() && engine->GetVariable("n", kDefaultMarker).AsText() == stopAt) engine->Stop();
  }
};

struct TStopCase {
  const char* name;
  const char* script;
  const char* stopAt;
};

const TStopCase kStopCases[] = {
    {"while_loop", "n = 0\nwhile n < 100\nn = n + 1\nendwhile\nprint n", "7"},
    {"gosub_in_for_loop", "n = 0\nfor i = 1 to 100\ngosub a\nendfor\nprint n\nend\na:\nn = n + 1\nreturn", "4"},
    {"loop_in_sub", "global n\nn = 0\ns()\nprint n\nend\nsub s()\nwhile n < 50\nn = n + 1\nendwhile\nendsub", "9"},
    {"text_building", "n = \"\"\nfor i = 1 to 9\nn = n + \"a\"\nendfor\nprint n", "aaa"},
    {"call_with_direct_body",
     "global n\nn = 0\nfor i = 1 to 100\nbump()\nendfor\nprint n\nend\nsub bump()\nn = n + 1\nm = n\nendsub", "5"},
};

class FastPathStopTest : public ::testing::TestWithParam<TStopCase> {};

TEST_P(FastPathStopTest, StopsBeforeTheNextStatement) {
  const TStopCase& c = GetParam();
  for (bool readerOnly : {false, true}) {
    auto dialogs = std::make_shared<TStoppingDialogs>();
    TBasicInterpreter engine;
    dialogs->engine = &engine;
    dialogs->stopAt = c.stopAt;
    engine.SetDialogs(dialogs);
    engine.SetClearLocalsAtEnd(false);
    if (readerOnly) {
      engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
    }
    int cancels = 0;
    engine.OnCancel = [&cancels](TBasicInterpreter&) { ++cancels; };
    engine.SetScriptText(c.script, true, false);
    engine.Run(0);
    EXPECT_EQ(JoinLines(dialogs->printed), "") << readerOnly;
    EXPECT_EQ(JoinLines(dialogs->errors), "") << readerOnly;
    EXPECT_EQ(engine.GetVariable("n", kDefaultMarker).AsText(), c.stopAt) << readerOnly;
    EXPECT_EQ(cancels, 1) << readerOnly;
    EXPECT_GT(dialogs->calls, 0) << readerOnly;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, FastPathStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastPathErrors, ErrorLineIsTheAssignment) {
  TRun fast = RunScriptWith("a = 1\n\nb = \"x\" * 2\nprint a", false);
  EXPECT_NE(fast.error.find("on line: 3"), std::string::npos) << fast.error;
  EXPECT_EQ(fast.error, RunScriptWith("a = 1\n\nb = \"x\" * 2\nprint a", true).error);
}

TEST(FastPathErrors, ProgramChangeReclassifiesWords) {
  // "add" is a variable in the first program and a FUNC in the second.
  auto dialogs = std::make_shared<TScriptedDialogs>();
  TBasicInterpreter engine;
  engine.SetDialogs(dialogs);
  engine.SetScriptText("add = 2\nx = add + 1\nprint x", true, false);
  engine.Run(0);
  engine.SetScriptText("x = add(1, 2) + 1\nprint x\nend\nfunc add(a, b)\nresult = a + b\nendfunc", true, false);
  engine.Run(0);
  EXPECT_EQ(JoinLines(dialogs->printed), "3\n13");  // arguments arrive as texts
  EXPECT_EQ(JoinLines(dialogs->errors), "");
}

TEST(FastPathErrors, ProgramReplacedInsideACall) {
  // A host command in a SUB body loads another program; the caller goes on
  // with the new lines, direct or not.
  auto run = [](bool readerOnly) {
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    engine.RegisterCommand("replace");
    engine.OnCommand = [](TBasicInterpreter& e, const std::string&, bool& handled) {
      e.SetScriptText("a = 1\nb = 2\nn = n + a + b\nprint n", true, false);
      handled = true;
    };
    if (readerOnly) {
      engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
    }
    engine.SetScriptText("n = 5\nwork()\nn = n + 1\nprint \"old\"\nend\nsub work()\nreplace\nendsub", true, false);
    engine.Run(0);
    return JoinLines(dialogs->printed) + "|" + JoinLines(dialogs->errors);
  };
  EXPECT_EQ(run(false), run(true));
  EXPECT_EQ(run(false), "5|");  // "a" and "b" are lines the caller has passed
}

TEST(FastPathErrors, ProgramReplacedBetweenLinesOfADirectBody) {
  // The host loads another program while it processes messages before the
  // second line of a body: that line runs, then the body goes on with the
  // new program's lines.
  class TReplacingDialogs : public TScriptedDialogs {
   public:
    TReplacingDialogs() : TScriptedDialogs(true) {}
    TBasicInterpreter* engine = nullptr;
    bool replaced = false;
    void DoProcessMessages() override {
      if (!replaced && engine->LineIndex() == 9) {
        replaced = true;
        engine->SetScriptText("print 0\nprint 1\nprint 2\nprint \"back \"; n; m\nend\n'\n'\n'\n'\nprint \"in \"; n; m\nendsub",
                              true, false);
      }
    }
  };
  auto run = [](bool readerOnly) {
    auto dialogs = std::make_shared<TReplacingDialogs>();
    TBasicInterpreter engine;
    dialogs->engine = &engine;
    engine.SetDialogs(dialogs);
    if (readerOnly) {
      engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
    }
    engine.SetScriptText("n = 5\nfor i = 1 to 3\nwork(i)\nendfor\nprint \"old\"\nend\nsub work(k)\nn = n + k\nm = k\n"
                         "n = n - 1\nendsub",
                         true, false);
    engine.Run(0);
    return JoinLines(dialogs->printed) + "|" + JoinLines(dialogs->errors);
  };
  EXPECT_EQ(run(false), run(true));
  EXPECT_EQ(run(false), "in 011\nback 50|");  // the body's n joins the texts "0" and "1"
}

TEST(FastPathTexts, ArgumentsOfDirectBodiesUnderEitherSeparator) {
  // Whole number arguments are read without parsing; texts and literals
  // follow the separator in force.
  const char* script =
      "for i = 1 to 2\nprint f(12) + f(\"3,5\") + f(\"3.5\") + f(i)\nendfor\nend\nfunc f(a)\nresult = val(a)\nendfunc";
  TFormatSettings& settings = FormatSettings();
  char saved = settings.DecimalSeparator;
  for (char separator : {'.', ','}) {
    settings.DecimalSeparator = separator;
    TRun fast = RunScriptWith(script, false);
    TRun reader = RunScriptWith(script, true);
    EXPECT_EQ(fast.output, reader.output) << separator;
    EXPECT_EQ(fast.error, reader.error) << separator;
    EXPECT_EQ(fast.output, separator == '.' ? "16.5\n17.5" : "16,5\n17,5") << separator;
  }
  settings.DecimalSeparator = saved;
}

TEST(FastPathTexts, WholeFloatsMatchGeneralFormat) {
  for (double v : {0.0, -0.0, 1.0, -1.0, 42.0, 999999999999999.0, -999999999999999.0, 1e15, -1e15, 1e16,
                   123456789012345.0, 0.5, -2.5, 1e-5, 3.0e14}) {
    EXPECT_EQ(FloatToScriptText(v), FloatToStr(v)) << v;
  }
}

TEST(FastPathTexts, PlainDecimalsReadAsTheFullParserReads) {
  const char* texts[] = {"0", "-0", "+7", "1001", "999999999999999", "1000000000000000", "12345678901234567890",
                         "0.1", "-2.75", "3.14159265358979", "0.000000000000001", "123456.7890123", "0.3",
                         "2.675", "99999999999999.9", "1.", ".5", " 12", "12 ", "1e3", "", "-", "+", "1.2.3",
                         "1,5", "0x10", "--1", "12a"};
  TFormatSettings& settings = FormatSettings();
  char saved = settings.DecimalSeparator;
  for (char separator : {'.', ','}) {
    settings.DecimalSeparator = separator;
    for (const char* text : texts) {
      double quick = -1, full = -1;
      bool quickOk = TryScriptTextToFloat(text, quick);
      std::string trimmed = Trim(text);
      bool fullOk = !trimmed.empty() && TryStrToFloat(trimmed, full);
      EXPECT_EQ(quickOk, fullOk) << separator << " " << text;
      if (quickOk && fullOk) {
        EXPECT_EQ(std::memcmp(&quick, &full, sizeof quick), 0) << separator << " " << text;
      }
    }
  }
  settings.DecimalSeparator = saved;
}

}  // namespace
}  // namespace plenor::test
