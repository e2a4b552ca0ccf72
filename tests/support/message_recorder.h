// A reader sink for tests: it keeps every message instead of printing it.
#pragma once

#include <string>
#include <vector>

#include "runtime/reader_sink.h"

struct recorded_message {
    int kind;
    std::string text;
};

struct message_recorder {
    std::vector<recorded_message> messages;

    // A sink that records into this recorder, which must outlive it.
    reader_sink sink() { return {record, this}; }

    // The messages in order, lines as they are and each warning as
    // "Warning: text\n", the way the printing sink shows them.
    std::string transcript() const {
        std::string text;
        for (const recorded_message& m : messages)
            text += m.kind == reader_warning ? "Warning: " + m.text + "\n" : m.text;
        return text;
    }

    static void record(void* context, int kind, const char* text) {
        static_cast<message_recorder*>(context)->messages.push_back({kind, text});
    }
};
