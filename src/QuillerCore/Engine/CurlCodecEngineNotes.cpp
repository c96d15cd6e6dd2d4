// What the user is told of a cURL import beyond the options it left out, in
// the interface language: every text here has its English and Turkish form.
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Text/UnicodeText.h"

namespace quiller::CurlCodecEngine {
namespace {

// A toast holds a short text: a few items, each cut to a few characters
// (between characters), then how many more there are.
constexpr std::size_t shownItems = 5;
constexpr std::size_t shownCharacters = 40;

std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < shownItems; ++i) {
        const std::string_view shown = tarn::text::prefixCharacters(items[i], shownCharacters);
        text.append(i == 0 ? "" : ", ").append(shown);
        if (shown.size() < items[i].size())
            text.append("\u2026");
    }
    if (items.size() > shownItems)
        text.append(" (+")
            .append(tarn::numbers::formatInteger(static_cast<long long>(items.size() - shownItems)))
            .append(")");
    return text;
}

void addSentence(std::string& text, const std::string& sentence) {
    text.append(text.empty() ? "" : " ").append(sentence);
}

} // namespace

CurlImportNotes importNotes(const CurlImportResult& result, tarn::TarnLanguage language) {
    const auto say = [&](std::string_view en, std::string_view tr) {
        return tarn::tarnText(en, tr, language);
    };
    CurlImportNotes notes;
    switch (result.shell) {
    case CommandShell::cmd:
        addSentence(notes.text,
                    say("Read as a Windows cmd command.", "Windows cmd komutu olarak okundu."));
        break;
    case CommandShell::powerShell:
        addSentence(notes.text,
                    say("Read as a PowerShell command.", "PowerShell komutu olarak okundu."));
        break;
    case CommandShell::bash:
        break;
    }
    if (!result.readAs.empty()) {
        std::vector<std::string> en;
        std::vector<std::string> tr;
        for (const auto& [written, read] : result.readAs) {
            en.push_back("`" + written + "` as `" + read + "`");
            tr.push_back("`" + written + "` yerine `" + read + "`");
        }
        addSentence(notes.text, say("Read " + listed(en) + ".", listed(tr) + " okundu."));
        notes.warns = true;
    }
    if (result.readTypographicQuotes) {
        addSentence(notes.text, say("Typographic quotes were read as quotes.",
                                    "Tipografik tırnaklar tırnak olarak okundu."));
        notes.warns = true;
    }
    if (!result.otherURLs.empty()) {
        const std::string urls = listed(result.otherURLs);
        addSentence(notes.text, say("Not imported: the request to " + urls + ".",
                                    "İçe aktarılmayan istek: " + urls + "."));
        notes.warns = true;
    }
    if (!result.unplacedWords.empty()) {
        const std::string words = listed(result.unplacedWords);
        addSentence(notes.text,
                    say("Words not read: " + words + ".", "Okunmayan sözcükler: " + words + "."));
        notes.warns = true;
    }
    if (result.pipedOn) {
        addSentence(notes.text, say("The rest after `|` was not imported.",
                                    "`|` sonrasındaki kısım içe aktarılmadı."));
        notes.warns = true;
    }
    if (result.otherCommands > 0) {
        const std::string count =
            tarn::numbers::formatInteger(static_cast<long long>(result.otherCommands));
        addSentence(notes.text,
                    result.otherCommands == 1
                        ? say("1 more command was not imported.", "1 komut daha içe aktarılmadı.")
                        : say(count + " more commands were not imported.",
                              count + " komut daha içe aktarılmadı."));
        notes.warns = true;
    }
    return notes;
}

} // namespace quiller::CurlCodecEngine
