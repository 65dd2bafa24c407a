// command_text.cpp - usage lines, --help and the manual page from one description.
#include "app/command_text.h"

#include <cctype>
#include <initializer_list>
#include <string_view>

constexpr std::size_t USAGE_WIDTH = 84;  // the usage wraps before an option would pass this
constexpr std::size_t HELP_LABEL_WIDTH = 14;  // a longer "--name ARG" gets a line of its own
constexpr const char* HELP_INDENT = "                  ";  // where descriptions start

static std::string option_label(const OptionText& option)
{
    std::string label = option.name;
    if (option.argument[0] != '\0') label += std::string(" ") + option.argument;
    return label;
}

std::string command_usage(const ProgramText& program)
{
    const std::string start = std::string("usage: ") + program.name + " ";
    std::string usage = start;
    std::size_t line_length = start.size();
    bool line_empty = true;
    for (const OptionText& option : program.options) {
        std::string item = option_label(option);
        item.insert(0, 1, '[');
        item += ']';
        const std::size_t needed = item.size() + (line_empty ? 0 : 1);
        if (!line_empty && line_length + needed > USAGE_WIDTH) {
            usage += '\n';
            usage.append(start.size(), ' ');
            line_length = start.size();
            line_empty = true;
        }
        if (!line_empty) usage += ' ';
        usage += item;
        line_length += item.size() + (line_empty ? 0 : 1);
        line_empty = false;
    }
    return usage + "\n";
}

// Each line of text after the indent.
static std::string indented(const std::string& text, const char* indent)
{
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        out += indent + text.substr(start, stop - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string command_help(const ProgramText& program)
{
    std::string help = std::string(program.name) + " - " + program.summary + "\n" +
                       program.description + "\n\n";
    for (const OptionText& option : program.options) {
        const std::string label = option_label(option);
        const std::string description = indented(option.description, HELP_INDENT);
        if (label.size() <= HELP_LABEL_WIDTH) {
            help += "  " + label + std::string(HELP_LABEL_WIDTH - label.size() + 2, ' ') +
                    description.substr(std::string(HELP_INDENT).size());
        } else {
            help += "  " + label + "\n" + description;
        }
        help += std::string(HELP_INDENT) + "e.g. " + option.example + "\n";
    }
    if (program.notes[0] != '\0') help += std::string("\n") + program.notes + "\n";
    return help;
}

// Text made safe for roff: a backslash printed as itself, a dash as a minus sign where
// it belongs to a command (so that it can be searched for and pasted), and no line that
// starts with a control character.
static std::string roff(const std::string& text, bool dashes_are_minus)
{
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && dashes_are_minus) {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// Lines joined into one paragraph: the manual reader wraps it to its own width.
static std::string paragraph(const std::string& lines)
{
    std::string joined;
    for (char c : lines) joined += c == '\n' ? ' ' : c;
    return roff(joined, false);
}

static std::string upper(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string command_man_page(const ProgramText& program, const std::string& version)
{
    std::string page;
    // Piece by piece: GCC 12 warns falsely about chains of + that start with a literal.
    auto add = [&page](std::initializer_list<std::string_view> pieces) {
        for (std::string_view piece : pieces) page += piece;
    };
    const std::string name = roff(program.name, true);
    add({".TH ", upper(program.name), " 6 \"\" \"", program.name, " ", version,
         "\" \"Games Manual\"\n.nh\n"});  // .nh: no hyphens in option names
    add({".SH NAME\n", name, " \\- ", paragraph(program.summary), "\n"});
    add({".SH SYNOPSIS\n.B ", name, "\n"});
    for (const OptionText& option : program.options) {
        if (option.argument[0] == '\0') {
            add({".RB [ ", roff(option.name, true), " ]\n"});
        } else {
            add({".RB [ ", roff(option.name, true), "\n.IR ", roff(option.argument, false),
                 " ]\n"});
        }
    }
    add({".SH DESCRIPTION\n", paragraph(program.description), "\n.SH OPTIONS\n"});
    for (const OptionText& option : program.options) {
        add({".TP\n.B ", roff(option.name, true)});
        if (option.argument[0] != '\0') add({" \\fI", roff(option.argument, false), "\\fR"});
        add({"\n", paragraph(option.description), "\n.br\ne.g. \\fB",
             roff(option.example, true), "\\fR\n"});
    }
    if (program.notes[0] != '\0') {
        add({".SH ", program.notes_heading, "\n", paragraph(program.notes), "\n"});
    }
    return page;
}
