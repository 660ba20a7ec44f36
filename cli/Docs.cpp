/*
 * Builds the manual page and the bash and zsh completion scripts, each as one string put together
 * from top to bottom. Fixed script text alternates with parts made from CommandRules(),
 * OptionRules() and the help functions. The helpers pick option names by command and value kind,
 * join them into a word list or a case pattern, and escape prose for roff or zsh. No state is kept
 * between calls and nothing is written to disk here: the caller gets the text.
 */
#include "Docs.h"

#include <vector>

#include "Arguments.h"
#include "Help.h"

namespace quillot2::cli {

namespace {

// Text as lines of a no-fill block: the backslash and the minus escaped, a line that would read
// as a request kept as text.
std::string RoffLines(const std::string& Text) {
  std::string Out;
  bool LineStart = true;
  for (char C : Text) {
    // roff reads a dot or an apostrophe as a request only at the start of a line. The zero-width
    // \& goes in front and the character itself is still added below, so ".a-b" becomes "\&.a\-b".
    if (LineStart && (C == '.' || C == '\''))
      Out += "\\&";
    // Set after the test above, so it speaks of the next character.
    LineStart = C == '\n';
    if (C == '\\')
      Out += "\\e";
    else if (C == '-')
      Out += "\\-";
    else
      Out += C;
  }
  return Out;
}

std::string Joined(const std::vector<std::string>& Words) {
  std::string Out;
  for (const std::string& W : Words)
    Out += (Out.empty() ? "" : " ") + W;
  return Out;
}

// The names of the options that belong to exactly Command ("" for those of every command) and,
// when Kinds is not empty, whose value is one of those kinds.
std::vector<std::string> OptionNames(const std::string& Command,
                                     std::initializer_list<TValueKind> Kinds = {}) {
  std::vector<std::string> Names;
  for (const TOptionRule& O : OptionRules()) {
    const std::string Where = O.Commands;
    // Only the first word of Commands counts: "login v2" would match "login". Without a space,
    // find gives npos and substr keeps the whole field, so an empty field matches "".
    if (Where.substr(0, Where.find(' ')) != Command)
      continue;
    // An empty Kinds means no filter, so the test starts out passed; otherwise one of the kinds
    // has to match.
    bool Kind = Kinds.size() == 0;
    for (TValueKind K : Kinds)
      Kind = Kind || O.Kind == K;
    if (Kind)
      Names.emplace_back(O.Name);
  }
  return Names;
}

std::vector<std::string> AllOptionNames(std::initializer_list<TValueKind> Kinds) {
  std::vector<std::string> Names;
  for (const TCommandRule& C : CommandRules()) {
    const auto Own = OptionNames(C.Name, Kinds);
    Names.insert(Names.end(), Own.begin(), Own.end());
  }
  // The loop above asks by command name, which misses the options with an empty Commands field;
  // they are added last.
  const auto Every = OptionNames("", Kinds);
  Names.insert(Names.end(), Every.begin(), Every.end());
  return Names;
}

// "a|b|c" for a case pattern of bash; a pattern that matches nothing when there are none.
std::string Pattern(const std::vector<std::string>& Names) {
  std::string Out;
  for (const std::string& N : Names)
    Out += (Out.empty() ? "" : "|") + N;
  // An empty pattern would leave a bare ")" in the case statement, a syntax error that stops bash
  // from loading the whole script.
  return Out.empty() ? std::string("--never-an-option") : Out;
}

// Text inside single quotes of a shell, and inside the brackets of a zsh option description.
std::string ZshQuoted(const std::string& Text) {
  std::string Out;
  for (char C : Text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and the quoting reopened: don't becomes don'\''t.
    if (C == '\'')
      Out += "'\\''";
    else if (C == '[' || C == ']')
      Out += std::string("\\") + C;
    else
      Out += C;
  }
  return Out;
}

std::string CommandWords() {
  std::vector<std::string> Names;
  for (const TCommandRule& C : CommandRules())
    Names.emplace_back(C.Name);
  return Joined(Names);
}

}  // namespace

std::string ManPage() {
  // Only the inserted texts go through RoffLines; the macros must keep their leading dots. Each
  // text has to end in a newline, or the .fi after it would not start a line and would be printed.
  // The version loses its newline because .TH takes its arguments on one line.
  std::string Out =
      ".\\\" The help texts of tquillot2, made into its manual page when it is built.\n"
      ".TH TQUILLOT2 1 \"\" \"" +
      RoffLines(VersionText().substr(0, VersionText().size() - 1)) +
      "\" \"User Commands\"\n"
      ".SH NAME\n"
      "tquillot2 \\- sign in to the Twitter API and post, from a terminal or a script\n"
      ".SH DESCRIPTION\n"
      ".nf\n" +
      RoffLines(GeneralHelp()) +
      ".fi\n"
      ".SH COMMANDS\n";
  // CommandHelp answers a name it has no branch for with the general help, so a new table row
  // without a branch repeats that text here.
  for (const TCommandRule& C : CommandRules())
    Out += std::string(".SS ") + C.Name + "\n.nf\n" + RoffLines(CommandHelp(C.Name)) + ".fi\n";
  Out += ".SH EXAMPLES\n.nf\n" + RoffLines(ExamplesText()) + ".fi\n";
  Out += ".SH FILES\n.nf\n" + RoffLines(FilesText()) + ".fi\n";
  return Out;
}

std::string BashCompletion() {
  // The script's loop finds the command and counts the words after it. Options that take a value
  // are skipped together with it, else the value in "--file a.txt post" would pass for the
  // command. For "post --image=pi" the words are post, --image, = and pi: prev becomes --image,
  // and the loop steps over "=" and the value. A lone "-" counts as a word, and after "--" no
  // option is looked for.
  std::string Out =
      "# bash completion of tquillot2: commands, options, the names of set and login, file names\n"
      "# after the options that take a file. Made from the program's own tables when it is built.\n"
      "_tquillot2() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
      "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  # \"--image=pic\" comes as the words \"--image\" \"=\" \"pic\".\n"
      "  if [[ $cur == = ]]; then\n"
      "    cur=\n"
      "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
      "    prev=${COMP_WORDS[COMP_CWORD-2]}\n"
      "  fi\n"
      "  local i word command= words=0 ended=\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    word=${COMP_WORDS[i]}\n"
      "    if [[ -z $ended ]]; then\n"
      "      case $word in\n"
      "        --) ended=1; continue ;;\n"
      "        " +
      Pattern(AllOptionNames({vkText, vkFile, vkFolder, vkNumber})) +
      ")\n"
      "          [[ ${COMP_WORDS[i+1]} == = ]] && ((i++))\n"
      "          ((i++))\n"
      "          continue ;;\n"
      "        -?*) continue ;;\n"
      "      esac\n"
      "    fi\n"
      "    if [[ -z $command ]]; then command=$word; else ((words++)); fi\n"
      "  done\n"
      "  COMPREPLY=()\n"
      "  if [[ -z $ended ]]; then\n"
      "    case $prev in\n"
      "      " +
      Pattern(AllOptionNames({vkFile})) +
      ")\n"
      "        compopt -o filenames 2>/dev/null\n"
      "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "        return ;;\n"
      "      " +
      Pattern(AllOptionNames({vkFolder})) +
      ")\n"
      "        compopt -o filenames 2>/dev/null\n"
      "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
      "        return ;;\n"
      "      " +
      Pattern(AllOptionNames({vkText, vkNumber})) +
      ") return ;;\n"
      "    esac\n"
      "    if [[ $cur == -* ]]; then\n"
      "      local options=\"" +
      Joined(OptionNames("")) +
      "\"\n"
      "      case $command in\n";
  for (const TCommandRule& C : CommandRules()) {
    const auto Own = OptionNames(C.Name);
    // A command without options of its own gets no case arm and offers just the common ones. The
    // space after the opening quote keeps the added names apart from those already in options.
    if (!Own.empty())
      Out += std::string("        ") + C.Name + ") options+=\" " + Joined(Own) + "\" ;;\n";
  }
  Out +=
      "      esac\n"
      "      mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
      "      return\n"
      "    fi\n"
      "  fi\n"
      "  if [[ -z $command ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W \"" +
      CommandWords() +
      "\" -- \"$cur\")\n"
      "  elif ((words == 0)); then\n"
      "    case $command in\n";
  // Words must not be null, as its first character is read; empty means no fixed arguments. It
  // lands unescaped between double quotes and compgen splits it at the spaces.
  for (const TCommandRule& C : CommandRules())
    if (*C.Words)
      Out += std::string("      ") + C.Name + ") mapfile -t COMPREPLY < <(compgen -W \"" + C.Words +
             "\" -- \"$cur\") ;;\n";
  Out +=
      "    esac\n"
      "  fi\n"
      "}\n"
      "complete -F _tquillot2 tquillot2\n";
  return Out;
}

std::string ZshCompletion() {
  // ret starts at 1 and turns 0 once a step has added matches. The locals are there for _arguments
  // to fill; without them it would write to variables outside the function.
  std::string Out =
      "#compdef tquillot2\n"
      "# zsh completion of tquillot2: commands, options, the names of set and login, file names\n"
      "# after the options that take a file. Made from the program's own tables when it is built.\n"
      "_tquillot2() {\n"
      "  local curcontext=$curcontext state state_descr line ret=1\n"
      "  typeset -A opt_args\n"
      "  local -a commands\n"
      "  commands=(\n";
  for (const TCommandRule& C : CommandRules())
    Out += std::string("    '") + C.Name + ":" + ZshQuoted(C.Help) + "'\n";
  Out +=
      "  )\n"
      "  _arguments -C \\\n";
  // The Commands field is not read here, so zsh offers an option after any command, while the bash
  // script goes by the command typed.
  for (const TOptionRule& O : OptionRules()) {
    const std::string Help = ZshQuoted(O.Help);
    std::string Action;
    // Action is the ":message:action" tail of an _arguments entry. A flag has none; the single
    // space used for text and numbers shows the message but offers no matches.
    switch (O.Kind) {
      case vkFlag:
        break;
      case vkFile:
        Action = ":file:_files";
        break;
      case vkFolder:
        Action = ":folder:_files -/";
        break;
      case vkText:
      case vkNumber:
        Action = std::string(":") + O.ValueName + ": ";
        break;
    }
    // The "=" lets the value follow as the next word or after an equals sign. A folder option
    // --dir gives '--dir=[HELP]:folder:_files -/', and the backslash carries the command on to the
    // next line.
    Out += std::string("    '") + O.Name + (O.Kind == vkFlag ? "" : "=") + "[" + Help + "]" +
           Action + "' \\\n";
  }
  Out += "    '-h[" + ZshQuoted("this text, or a command's own") +
         "]' \\\n"
         "    '1:command:->command' \\\n"
         "    '*:word:->word' && ret=0\n"
         "  case $state in\n"
         "    command) _describe -t commands command commands && ret=0 ;;\n"
         "    word)\n"
         "      case $line[1] in\n";
  // line[1] is the command and line[2] the word being typed, so the limit of 2 offers names for
  // the first argument only, as words == 0 does in bash. Words stays unquoted to reach _values as
  // separate arguments.
  for (const TCommandRule& C : CommandRules())
    if (*C.Words)
      Out += std::string("        ") + C.Name + ") (( ${#line} <= 2 )) && _values " + C.Name + " " +
             C.Words + " && ret=0 ;;\n";
  // The closing call makes the first completion work too: zsh autoloads the file by running it,
  // which would otherwise just define the function.
  Out +=
      "      esac ;;\n"
      "  esac\n"
      "  return ret\n"
      "}\n"
      "_tquillot2 \"$@\"\n";
  return Out;
}

}  // namespace quillot2::cli
