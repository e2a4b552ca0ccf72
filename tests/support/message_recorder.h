// A reader sink for tests: it keeps every message instead of printing it.
#pragma once

#include <string>
#include <vector>

#include "runtime/reader_sink.h"

struct recorded_message {
    bool warning;
    std::string text;
};

struct message_recorder final : reader_sink {
    std::vector<recorded_message> messages;

    void line(const char* text) override { messages.push_back({false, text}); }
    void warning(const char* text) override { messages.push_back({true, text}); }

    // The texts of the warnings alone, in order.
    std::vector<std::string> warnings() const {
        std::vector<std::string> texts;
        for (const recorded_message& m : messages)
            if (m.warning) texts.push_back(m.text);
        return texts;
    }

    // The messages in order, lines as they are and each warning as
    // "Warning: text\n", the way the printing sink shows them.
    std::string transcript() const {
        std::string text;
        for (const recorded_message& m : messages)
            text += m.warning ? "Warning: " + m.text + "\n" : m.text;
        return text;
    }
};
