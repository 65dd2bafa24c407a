// setup.cpp - tavrel-setup's choice: the sound device from its options or from the answers
// to its questions, and the file to write it to.
#include "setup/setup.h"

#include "kit/kit_driver_file.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <istream>
#include <optional>
#include <string>

constexpr std::uint16_t LOWEST_PORT = 0x200;  // the ISA range that sound cards answer in
constexpr std::uint16_t HIGHEST_PORT = 0x3FF;
constexpr int LOWEST_IRQ = 2;
constexpr int HIGHEST_IRQ = 15;
constexpr int HIGHEST_DMA = 7;
constexpr const char* AUTO_WORD = "auto";  // leave the setting for the driver to find

static std::string lower_case(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

static std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A whole number in `base`, nothing else on the line; nullopt otherwise or when too large.
static std::optional<long> whole_number(const std::string& text, int base)
{
    if (text.empty() || text.size() > 8) return std::nullopt;
    long value = 0;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        int digit = base;
        if (std::isdigit(u)) {
            digit = c - '0';
        } else if (std::isxdigit(u)) {
            digit = std::tolower(u) - 'a' + 10;
        }
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// --- reading one value; on false, `error` is the line to show ---

static bool parse_device(const std::string& given, std::uint16_t& device, std::string& error)
{
    const std::string text = lower_case(trimmed(given));
    if (text == "none") {
        device = 0;
        return true;
    }
    for (int i = 0; i < KIT_DEVICE_COUNT; ++i) {
        if (text == KIT_DEVICES[i].keyword || text == lower_case(KIT_DEVICES[i].driver_file)) {
            device = static_cast<std::uint16_t>(i + 1);
            return true;
        }
    }
    const std::optional<long> number = whole_number(text, 10);
    if (number && *number <= KIT_DEVICE_COUNT) {
        device = static_cast<std::uint16_t>(*number);
        return true;
    }
    error = "device \"" + trimmed(given) + "\" is not one of 0..6, none";
    for (const KitDevice& kit_device : KIT_DEVICES) error += std::string(", ") + kit_device.keyword;
    return false;
}

// Ports are hexadecimal, as every card's manual gives them: 220, 220h or 0x220.
static bool parse_port(const std::string& given, std::uint16_t& port, std::string& error)
{
    std::string text = lower_case(trimmed(given));
    if (text == AUTO_WORD) {
        port = KIT_DETECT_PORT;
        return true;
    }
    if (text.size() > 2 && text.compare(0, 2, "0x") == 0) {
        text.erase(0, 2);
    } else if (text.size() > 1 && text.back() == 'h') {
        text.pop_back();
    }
    const std::optional<long> number = whole_number(text, 16);
    if (!number || *number < LOWEST_PORT || *number > HIGHEST_PORT) {
        error = "port \"" + trimmed(given) + "\" is not a hexadecimal port from 200 to 3FF, " +
                "or auto";
        return false;
    }
    port = static_cast<std::uint16_t>(*number);
    return true;
}

static bool parse_line(const std::string& given, const char* what, int lowest, int highest,
                       std::uint16_t& value, std::string& error)
{
    const std::string text = lower_case(trimmed(given));
    if (text == AUTO_WORD) {
        value = KIT_DETECT_LINE;
        return true;
    }
    const std::optional<long> number = whole_number(text, 10);
    if (!number || *number < lowest || *number > highest) {
        error = std::string(what) + " \"" + trimmed(given) + "\" is not a number from " +
                std::to_string(lowest) + " to " + std::to_string(highest) + ", or auto";
        return false;
    }
    value = static_cast<std::uint16_t>(*number);
    return true;
}

static bool parse_irq(const std::string& given, std::uint16_t& irq, std::string& error)
{
    return parse_line(given, "IRQ", LOWEST_IRQ, HIGHEST_IRQ, irq, error);
}

static bool parse_dma(const std::string& given, std::uint16_t& dma, std::string& error)
{
    return parse_line(given, "DMA channel", 0, HIGHEST_DMA, dma, error);
}

// --- asking ---

using Parser = bool (*)(const std::string&, std::uint16_t&, std::string&);

// Asks until an answer parses; an empty answer takes `suggested`. False at the end of input.
static bool ask(std::istream& answers, const char* question, const std::string& suggested,
                Parser parse, std::uint16_t& value)
{
    for (;;) {
        std::printf("%s [%s]: ", question, suggested.c_str());
        std::fflush(stdout);
        std::string answer;
        if (!std::getline(answers, answer)) {
            std::printf("\n");
            return false;
        }
        if (trimmed(answer).empty()) answer = suggested;
        std::string error;
        if (parse(answer, value, error)) return true;
        std::printf("  %s\n", error.c_str());
    }
}

static std::string hex_port(std::uint16_t port)
{
    char text[8];
    std::snprintf(text, sizeof text, "%X", port);
    return text;
}

static bool ask_settings(std::istream& answers, SoundSettings& settings)
{
    std::printf("Sound devices:\n  0  no sound\n");
    for (int i = 0; i < KIT_DEVICE_COUNT; ++i) {
        std::printf("  %d  %-20s (%s)\n", i + 1, KIT_DEVICES[i].name, KIT_DEVICES[i].driver_file);
    }
    if (!ask(answers, "Sound device", "5", parse_device, settings.device)) return false;
    if (settings.device == 0) return true;
    const KitDevice& usual = KIT_DEVICES[settings.device - 1];
    return ask(answers, "Port (hexadecimal)", hex_port(usual.port), parse_port, settings.port) &&
           ask(answers, "IRQ", std::to_string(usual.irq_level), parse_irq, settings.irq_level) &&
           ask(answers, "DMA channel", std::to_string(usual.dma_channel), parse_dma,
               settings.dma_channel);
}

// --- from the options ---

struct SetupOptions {
    std::string device, port, irq, dma;
    bool device_given, port_given, irq_given, dma_given;
};

static bool settings_from_options(const SetupOptions& options, SoundSettings& settings,
                                  std::string& error)
{
    if (!options.device_given) {
        error = "--port, --irq and --dma need --device";
        return false;
    }
    if (!parse_device(options.device, settings.device, error)) return false;
    const bool lines_given = options.port_given || options.irq_given || options.dma_given;
    if (settings.device == 0) {
        if (!lines_given) return true;
        error = "--port, --irq and --dma make no sense with no sound device";
        return false;
    }
    const KitDevice& usual = KIT_DEVICES[settings.device - 1];
    settings.port = usual.port;
    settings.irq_level = usual.irq_level;
    settings.dma_channel = usual.dma_channel;
    return (!options.port_given || parse_port(options.port, settings.port, error)) &&
           (!options.irq_given || parse_irq(options.irq, settings.irq_level, error)) &&
           (!options.dma_given || parse_dma(options.dma, settings.dma_channel, error));
}

static std::string describe_line(std::uint16_t value)
{
    return value == KIT_DETECT_LINE ? std::string(AUTO_WORD) : std::to_string(value);
}

std::string setup_describe(const SoundSettings& settings)
{
    if (settings.device == 0) return "no sound";
    const std::string port =
        settings.port == KIT_DETECT_PORT ? std::string(AUTO_WORD) : hex_port(settings.port) + "h";
    return std::string(KIT_DEVICES[settings.device - 1].name) + ", port " + port + ", IRQ " +
           describe_line(settings.irq_level) + ", DMA " + describe_line(settings.dma_channel);
}

// The options as --help and the manual page describe them.
static const OptionText OPTIONS[] = {
    {"--device", "DEVICE", "0..6, or none, gus, sb1x, sb2x, sbpro, sb16, pas",
     "tavrel-setup --device sb16"},
    {"--port", "PORT", "I/O port in hexadecimal (220, 0x220), or auto",
     "tavrel-setup --device sb16 --port 240"},
    {"--irq", "IRQ", "IRQ level 2..15, or auto", "tavrel-setup --device sb16 --irq 7"},
    {"--dma", "DMA", "DMA channel 0..7, or auto", "tavrel-setup --device gus --dma auto"},
    {"--output", "FILE", "the file to write", "tavrel-setup --device none --output MSE.CFG"},
    {"--help", "", "show the options and stop", "tavrel-setup --help"},
};

const ProgramText SETUP_PROGRAM = {
    "tavrel-setup",
    "the sound set-up of the intro tavrel plays.",
    "Chooses the sound device for the intro and writes its MSE.CFG. With no device options it\n"
    "asks.",
    OPTIONS,
    "",
    "",
};

SetupChoice setup_choose(int argc, const char* const* argv, std::istream& answers)
{
    CLI::App app{"Chooses the sound device for the intro and writes its MSE.CFG. With no "
                 "device options it asks.",
                 "tavrel-setup"};
    SetupOptions options = {};
    SetupChoice choice = {SETUP_WRITE, {0, 0, 0, 0}, CONFIG_FILE_NAME};
    const CLI::Option* device_option =
        app.add_option(OPTIONS[0].name, options.device, OPTIONS[0].description);
    const CLI::Option* port_option =
        app.add_option(OPTIONS[1].name, options.port, OPTIONS[1].description);
    const CLI::Option* irq_option =
        app.add_option(OPTIONS[2].name, options.irq, OPTIONS[2].description);
    const CLI::Option* dma_option =
        app.add_option(OPTIONS[3].name, options.dma, OPTIONS[3].description);
    app.add_option(OPTIONS[4].name, choice.output, OPTIONS[4].description)
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        choice.status = status == 0 ? 0 : SETUP_BAD_VALUE;
        return choice;
    }
    if (choice.output.empty()) {
        std::fprintf(stderr, "tavrel-setup: --output needs a file name\n");
        choice.status = SETUP_BAD_VALUE;
        return choice;
    }
    options.device_given = device_option->count() > 0;
    options.port_given = port_option->count() > 0;
    options.irq_given = irq_option->count() > 0;
    options.dma_given = dma_option->count() > 0;

    if (!options.device_given && !options.port_given && !options.irq_given &&
        !options.dma_given) {
        if (!ask_settings(answers, choice.settings)) {
            std::fprintf(stderr, "tavrel-setup: no answer; %s left as it was\n",
                         choice.output.c_str());
            choice.status = SETUP_WRITE_FAILED;
        }
    } else {
        std::string error;
        if (!settings_from_options(options, choice.settings, error)) {
            std::fprintf(stderr, "tavrel-setup: %s; %s left as it was\n", error.c_str(),
                         choice.output.c_str());
            choice.status = SETUP_BAD_VALUE;
        }
    }
    return choice;
}
