#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace marlox {

// Where the assistant's local model server is and how the program talks to it. The
// server must be on this computer: nothing of the conversation may leave it.
struct LanguageModelConfig {
    static constexpr const char *kDefaultBaseURL = "http://127.0.0.1:11434/v1";
    // About four thousand tokens, the smallest context local servers commonly give a model.
    static constexpr qsizetype kDefaultContextCharacters = 16000;
    static constexpr std::chrono::seconds kDefaultTransferTimeout{120};

    // Absent when TOVARIN_LLM_URL names a place off this computer; `refusedURL` then
    // holds what was refused.
    std::optional<QUrl> baseURL;
    QString refusedURL;
    // TOVARIN_LLM_MODEL; absent: the first model the server lists.
    std::optional<QString> model;
    // TOVARIN_LLM_CONTEXT_CHARS: the most characters of instructions and turns one
    // request may carry. Some servers silently drop the oldest messages of a longer
    // conversation (the instructions first), so the program stops before that.
    qsizetype contextCharacters = kDefaultContextCharacters;
    // How long the server may stay silent while it answers before the request fails.
    std::chrono::milliseconds transferTimeout = kDefaultTransferTimeout;

    static LanguageModelConfig fromEnvironment();

    // The base URL when `text` is an http or https URL whose host is 127.0.0.1, ::1 or
    // localhost; localhost is pinned to 127.0.0.1 so that no name lookup can send the
    // conversation elsewhere. Nothing for every other text.
    static std::optional<QUrl> loopbackURL(const QString &text);
};

} // namespace marlox
