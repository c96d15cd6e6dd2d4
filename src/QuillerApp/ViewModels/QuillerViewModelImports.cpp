// Imports, exports and the clipboard: cURL commands, OpenAPI and Postman
// documents, .env variables, and the inspector's snippet and JSON-path values.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelListSteps.h"
#include "QuillerApp/ViewModels/ViewModelReads.h"
#include "QuillerApp/ViewModels/ViewModelSaving.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "QuillerCore/Engine/CurlCodecEngine.h"
#include "QuillerCore/Engine/DotEnvCodec.h"
#include "QuillerCore/Engine/EnvironmentTemplateEngine.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Engine/SpecImporterEngine.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/Files.h"
#include "TarnKit/Text/UnicodeText.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "TarnKit/Utilities/TarnByteFormatter.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <utility>

namespace quiller {

namespace {

constexpr std::string_view dotEnvCategory = "dotenv";
constexpr std::string_view curlCategory = "curl";

// A .env file is a few lines of text; anything bigger is not one and would
// only stall the main thread.
constexpr std::uintmax_t maxDotEnvFileSize = 8u * 1024u * 1024u;

// Secret values live in the system keyring on this system.
constexpr std::string_view keyringLogName = "the system keyring";
constexpr std::string_view keyringSecretEN = "system keyring secret";
constexpr std::string_view keyringSecretsTR = " sistem anahtarlığı gizli anahtarı).";

// "1 variable", "2 variables": English names a count of one in the singular.
// Turkish keeps the singular after every number.
std::string countedEN(int count, std::string_view noun) {
    return tarn::numbers::formatInteger(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

// Lower-cased ASCII letters and digits, every other run as one "-".
std::string exportFileName(const std::string& environmentName, SecretMasking masking) {
    const std::string lower = tarn::text::lowercased(environmentName);
    std::string slug;
    bool pendingDash = false;
    for (const char c : lower) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!keep) {
            pendingDash = true;
            continue;
        }
        if (pendingDash && !slug.empty())
            slug += '-';
        pendingDash = false;
        slug += c;
    }
    if (slug.empty())
        slug = "quiller";
    return slug + (masking == SecretMasking::masked ? ".env.example" : ".env");
}

// A parsed cURL command and the files it named, read on the way.
struct CurlImport {
    struct FileRead {
        std::filesystem::path path;
        std::size_t size = 0;
    };
    std::optional<APIRequestSpec> request;
    // A copy of a request of a large body for the saver, made here, off the
    // main thread, where the request cannot change yet.
    std::shared_ptr<const APIRequestSpec> savedCopy;
    // The options the request does not carry, as the command wrote them.
    std::vector<std::string> leftOut;
    // The rest of what the import found, without the request.
    CurlCodecEngine::CurlImportResult found;
    std::vector<FileRead> filesRead;
    // filesRead for the user, from filesReadText.
    std::string filesText;
};

// The files a cURL import read, as "~/a.json (12 B)", joined by ", " (the
// same in every language). Looks at the home folder: off the main thread.
std::string filesReadText(const std::vector<CurlImport::FileRead>& files) {
    std::optional<std::filesystem::path> home;
    try {
        home = std::filesystem::weakly_canonical(tarn::files::homeDirectory());
    } catch (const std::exception&) {
        home.reset();
    }
    std::string listed;
    for (const auto& file : files) {
        std::string shown = file.path.string();
        const std::string folder = home ? home->string() + "/" : std::string();
        if (home && shown.starts_with(folder))
            shown = "~/" + shown.substr(folder.size());
        if (!listed.empty())
            listed += ", ";
        listed += shown + " (" +
                  tarn::TarnByteFormatter::format(static_cast<std::int64_t>(file.size)) + ")";
    }
    return listed;
}

// What the parse of an OpenAPI or Postman document found: the collection,
// else whether the document nests too deeply, the reason given for it.
struct SpecImport {
    std::optional<APIRequestCollection> collection;
    bool nestsTooDeeply = false;
};

// A failure to read a .env file, with a description the user can read.
tarn::PlatformError dotEnvFileError(const std::string& description) {
    return tarn::PlatformError("Quiller", 1103, description);
}

// The whole file as UTF-8 text; throws with a description the user can read.
std::string readDotEnvFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error)
        throw dotEnvFileError(error.message());
    if (!std::filesystem::is_regular_file(status))
        throw dotEnvFileError("\"" + file.filename().string() + "\" is not a regular file.");
    const auto size = std::filesystem::file_size(file, error);
    if (error)
        throw dotEnvFileError(error.message());
    if (size > maxDotEnvFileSize)
        throw dotEnvFileError("\"" + file.filename().string() +
                              "\" is larger than 8 MiB and is not a .env file.");
    auto contents = tarn::files::readFile(file);
    if (!contents)
        throw dotEnvFileError("\"" + file.filename().string() + "\" does not exist.");
    if (contents->size() > maxDotEnvFileSize)
        throw dotEnvFileError("\"" + file.filename().string() +
                              "\" is larger than 8 MiB and is not a .env file.");
    if (!tarn::text::isValidUTF8(*contents))
        throw dotEnvFileError("\"" + file.filename().string() + "\" is not UTF-8 text.");
    return std::move(*contents);
}

} // namespace

void QuillerViewModel::importCurl(const std::string& commandText) {
    // The files a command names are read on the background executor: a
    // file system may keep a read waiting for as long as it likes.
    runJob(
        [commandText](std::stop_token) {
            CurlImport imported;
            CurlCodecEngine::CurlImportResult result =
                CurlCodecEngine::importCurl(commandText, [&](std::string_view name) {
                    CurlCodecEngine::CommandFile file = CurlCodecEngine::readCommandFile(name);
                    if (std::ranges::find(imported.filesRead, file.path,
                                          &CurlImport::FileRead::path) == imported.filesRead.end())
                        imported.filesRead.push_back({file.path, file.content.size()});
                    return std::move(file.content);
                });
            imported.request = std::move(result.request);
            if (imported.request &&
                imported.request->bodyText.size() >= CollectionPieces::reusedBodyBytes)
                imported.savedCopy = std::make_shared<const APIRequestSpec>(*imported.request);
            imported.leftOut = std::move(result.leftOut);
            imported.found = std::move(result);
            imported.filesText = filesReadText(imported.filesRead);
            return imported;
        },
        [this](CurlImport imported) {
            if (!imported.request) {
                showToast(text("Could not parse cURL command.", "cURL komutu ayrıştırılamadı."),
                          ToastKind::error);
                return;
            }
            const auto target = selectedCollectionIndex();
            if (!target)
                return;
            const auto newID = imported.request->id;
            insertRow(m_collections[*target].requests, Field::collections, 0,
                      std::move(*imported.request), m_collections[*target].id);
            m_saving->adoptRequestPiece(std::move(imported.savedCopy));
            setSelectedRequestID(newID);
            persist();
            const std::string& collection = m_collections[*target].name;
            // What the request does not carry is named: credentials of
            // another scheme, a proxy, trust settings the user may count on.
            std::string leftOut;
            for (const std::string& option : imported.leftOut)
                leftOut.append(leftOut.empty() ? "" : ", ").append(option);
            if (!leftOut.empty())
                m_logger.info("The cURL import left out " + leftOut, curlCategory);
            // The words and URLs not imported may hold a secret: the log
            // counts them only.
            const CurlCodecEngine::CurlImportNotes notes =
                CurlCodecEngine::importNotes(imported.found, language());
            if (!notes.text.empty()) {
                CurlCodecEngine::CurlImportResult counted = imported.found;
                counted.unplacedWords.assign(counted.unplacedWords.size(), "\u2026");
                counted.otherURLs.assign(counted.otherURLs.size(), "\u2026");
                m_logger.info(
                    "The cURL import: " +
                        CurlCodecEngine::importNotes(counted, tarn::TarnLanguage::en).text,
                    curlCategory);
            }
            // A toast that names what was left out is a warning, shown as one.
            const ToastKind kind =
                leftOut.empty() && !notes.warns ? ToastKind::info : ToastKind::error;
            const std::string leftOutText =
                (leftOut.empty() ? std::string()
                                 : text(" Left out: " + leftOut + ".",
                                        " Dışarıda bırakılanlar: " + leftOut + ".")) +
                (notes.text.empty() ? std::string() : " " + notes.text);
            if (imported.filesRead.empty()) {
                showToast(
                    text("Imported cURL into " + collection + ".", "cURL isteği içe aktarıldı.") +
                        leftOutText,
                    kind);
                return;
            }
            for (const CurlImport::FileRead& file : imported.filesRead)
                m_logger.info("The cURL import read " + file.path.string() + " (" +
                                  tarn::numbers::formatInteger(static_cast<long long>(file.size)) +
                                  " bytes)",
                              curlCategory);
            const std::string& files = imported.filesText;
            const bool several = imported.filesRead.size() > 1;
            showToast(text("Imported cURL into " + collection + "; read " +
                               (several ? "the files " : "the file ") + files + ".",
                           "cURL isteği içe aktarıldı; okunan " +
                               std::string(several ? "dosyalar: " : "dosya: ") + files + ".") +
                          leftOutText,
                      kind);
        },
        // A file the command names could not be read: the text names it.
        [this](const JobFailure& failure) { showToast(failure.description, ToastKind::error); });
}

tarn::BackgroundTask QuillerViewModel::importOpenAPIOrPostman(const std::string& documentText,
                                                              std::function<void()> ended) {
    // The caller's stop, apart from the executor's: the job cannot be asked
    // whether it was stopped once it has returned, and a stopped import must
    // not land even when its result is already on its way.
    std::stop_source stop;
    runJob(
        [documentText, stopped = stop.get_token()](std::stop_token executorStop) {
            SpecImport imported;
            const auto stopping = [&] {
                return stopped.stop_requested() || executorStop.stop_requested();
            };
            if (stopping())
                return imported;
            imported.collection = SpecImporterEngine::importCollection(documentText);
            if (!imported.collection && !stopping())
                imported.nestsTooDeeply = SpecImporterEngine::nestsTooDeeply(documentText);
            return imported;
        },
        [this, stop, ended](SpecImport imported) {
            if (stop.stop_requested())
                return;
            if (!imported.collection) {
                const std::string depth = tarn::numbers::formatInteger(
                    static_cast<long long>(SpecImporterEngine::maxNestingDepth));
                if (imported.nestsTooDeeply)
                    showToast(text("The document is nested too deeply to import (more than " +
                                       depth + " levels).",
                                   "Belge içe aktarılamayacak kadar derin iç içe geçmiş (" + depth +
                                       " düzeyden fazla)."),
                              ToastKind::error);
                else
                    showToast(text("Could not recognize OpenAPI 3.0 or Postman v2.1 JSON.",
                                   "Geçerli OpenAPI 3.0 veya Postman v2.1 JSON bulunamadı."),
                              ToastKind::error);
            } else {
                const std::string name = imported.collection->name;
                const std::string count = tarn::numbers::formatInteger(
                    static_cast<long long>(imported.collection->requests.size()));
                const std::vector<APIRequestSpec>& requests = imported.collection->requests;
                setSelectedCollectionID(imported.collection->id);
                setSelectedRequestID(requests.empty()
                                         ? std::nullopt
                                         : std::optional<tarn::UUID>(requests.front().id));
                insertRow(m_collections, Field::collections, 0, std::move(*imported.collection));
                persist();
                showToast(text("Imported '" + name + "' (" + count + " endpoints).",
                               "'" + name + "' (" + count + " uç nokta) içe aktarıldı."),
                          ToastKind::info);
            }
            if (ended)
                ended();
        },
        [this, stop, ended](const JobFailure& failure) {
            if (stop.stop_requested() || failure.stopRequested)
                return;
            showToast(failure.description, ToastKind::error);
            if (ended)
                ended();
        });
    return tarn::BackgroundTask(stop);
}

QuillerViewModel::DotEnvImportCount QuillerViewModel::importDotEnv(const std::string& dotEnvText,
                                                                   const std::string& sourceLabel) {
    if (m_environments.empty())
        return {};
    // The active environment, else the first.
    const std::size_t target = activeEnvironmentIndex().value_or(0);
    const auto entries = DotEnvCodec::parse(dotEnvText);
    if (entries.empty()) {
        showToast(text("No valid KEY=VALUE variables found in .env input.",
                       ".env içeriğinde geçerli değişken bulunamadı."),
                  ToastKind::error);
        return {};
    }
    DotEnvImportCount count;
    const tarn::UUID environmentID = m_environments[target].id;
    auto& rows = m_environments[target].variables;
    for (const auto& entry : entries) {
        ++count.imported;
        if (entry.isLikelySecret)
            ++count.secrets;
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const KeyValueRow& r) { return r.key == entry.key; });
        if (row != rows.end()) {
            row->value = entry.value;
            row->isEnabled = true;
            row->isSecret = row->isSecret || entry.isLikelySecret;
            announceUpdate(Field::environments, static_cast<std::size_t>(row - rows.begin()),
                           row->id, environmentID);
        } else {
            insertRow(rows, Field::environments, rows.size(),
                      KeyValueRow{.key = entry.key,
                                  .value = entry.value,
                                  .isEnabled = true,
                                  .isSecret = entry.isLikelySecret},
                      environmentID);
        }
    }
    persist();
    const std::string n = std::to_string(count.imported);
    const std::string s = std::to_string(count.secrets);
    m_logger.info("Imported " + countedEN(count.imported, ".env variable") + " from " +
                      sourceLabel + " into '" + m_environments[target].name + "' (" + s +
                      " routed to " + std::string(keyringLogName) + ")",
                  dotEnvCategory);
    showToast(text("Imported " + countedEN(count.imported, "variable") + " (" +
                       countedEN(count.secrets, keyringSecretEN) + ").",
                   n + " değişken aktarıldı (" + s + std::string(keyringSecretsTR)),
              ToastKind::info);
    return count;
}

void QuillerViewModel::importDotEnvFromFile() {
    FilePanelsPort::OpenOptions options;
    options.title = text("Import .env File", ".env Dosyası İçe Aktar");
    options.showsHiddenFiles = true;
    m_ports.filePanels->chooseFileToOpen(options, [this, alive = std::weak_ptr<void>(m_alive)](
                                                      std::optional<std::filesystem::path> file) {
        if (!file || !alive.lock())
            return;
        std::string contents;
        try {
            contents = readDotEnvFile(*file);
        } catch (const std::exception& error) {
            m_logger.error(std::string("Failed reading .env file: ") + error.what(),
                           dotEnvCategory);
            showToast(failureDescription(error), ToastKind::error);
            return;
        }
        importDotEnv(contents, "file:" + file->filename().string());
    });
}

void QuillerViewModel::importDotEnvFromClipboard() {
    const auto contents = m_ports.clipboard->text();
    if (contents && !tarn::text::trimmingWhitespaceAndNewlines(*contents).empty()) {
        importDotEnv(*contents, "clipboard");
        return;
    }
    showToast(text("Clipboard is empty.", "Pano boş."), ToastKind::error);
}

void QuillerViewModel::exportDotEnvToClipboard(SecretMasking masking) {
    const bool maskSecrets = masking == SecretMasking::masked;
    const auto environment = activeEnvironment();
    if (!environment)
        return;
    const std::string rendered = DotEnvCodec::export_(environment->variables, masking);
    if (rendered.empty()) {
        showToast(text("No enabled environment variables to export.",
                       "Dışa aktarılacak aktif değişken yok."),
                  ToastKind::error);
        return;
    }
    m_ports.clipboard->setText(rendered);
    m_logger.info("Exported " + std::to_string(environment->variables.size()) +
                      " .env variables from '" + environment->name + "' to clipboard (" +
                      (maskSecrets ? "masked" : "unmasked") + ")",
                  dotEnvCategory);
    if (maskSecrets)
        showToast(
            text("Copied masked .env (Git-safe).", "Maskeli .env panoya kopyalandı (Git güvenli)."),
            ToastKind::info);
    else
        showToast(text("Copied full .env to clipboard.", "Tam .env panoya kopyalandı."),
                  ToastKind::info);
}

void QuillerViewModel::exportDotEnvToFile(SecretMasking masking) {
    const bool maskSecrets = masking == SecretMasking::masked;
    const auto environment = activeEnvironment();
    if (!environment)
        return;
    std::string rendered = DotEnvCodec::export_(environment->variables, masking);
    if (rendered.empty()) {
        showToast(text("No enabled environment variables to export.",
                       "Dışa aktarılacak aktif değişken yok."),
                  ToastKind::error);
        return;
    }
    FilePanelsPort::SaveOptions options;
    options.title = text("Export .env File", ".env Dosyasını Dışa Aktar");
    options.proposedFileName = exportFileName(environment->name, masking);
    options.showsHiddenFiles = true;
    const std::string environmentName = environment->name;
    const std::size_t variableCount = environment->variables.size();
    m_ports.filePanels->chooseFileToSave(
        options,
        [this, alive = std::weak_ptr<void>(m_alive), rendered = std::move(rendered),
         environmentName, variableCount, maskSecrets](std::optional<std::filesystem::path> file) {
            if (!file || !alive.lock())
                return;
            try {
                // Unmasked exports carry secrets: owner-only like every file we write.
                tarn::files::writeAtomically(*file, rendered + "\n", 0600);
            } catch (const std::exception& error) {
                m_logger.error(std::string("Failed exporting .env file: ") + error.what(),
                               dotEnvCategory);
                showToast(failureDescription(error), ToastKind::error);
                return;
            }
            const std::string fileName = file->filename().string();
            m_logger.info("Exported " + std::to_string(variableCount) + " .env variables from '" +
                              environmentName + "' to file '" + fileName + "' (" +
                              (maskSecrets ? "masked" : "unmasked") + ")",
                          dotEnvCategory);
            showToast(text("Saved " + fileName + ".", fileName + " kaydedildi."), ToastKind::info);
        });
}

void QuillerViewModel::copyText(const std::string& copied, const std::string& label) {
    m_ports.clipboard->setText(copied);
    showToast(text("Copied " + label + ".", label + " kopyalandı."), ToastKind::info);
}

std::string QuillerViewModel::generatedCodeSnippet() const {
    const auto request = activeRequest();
    if (!request)
        return {};
    // A copied command must not send an unknown value as empty: its template
    // stays, for the user to see and fill.
    return CurlCodecEngine::generateSnippet(*request, m_snippetLanguage, activeVariables(),
                                            m_secrets->unknownVariables());
}

std::optional<std::string> QuillerViewModel::codeSnippetNote() const {
    const auto request = activeRequest();
    if (!request)
        return std::nullopt;
    const auto unknown = m_secrets->unknownSecrets();
    if (unknown.empty())
        return std::nullopt;
    UnknownVariables names;
    for (const auto& [key, place] : unknown)
        names.emplace(key, std::string());
    const std::optional<std::string> key =
        EnvironmentTemplateEngine::firstUnknownVariable(*request, activeVariables(), names);
    if (!key)
        return std::nullopt;
    const std::string reason = m_secrets->unknownReasonText(unknown.at(*key));
    const std::string reference = "{{" + *key + "}}";
    return text(reference + " is kept: the value of the secret variable \"" + *key +
                    "\" is unknown (" + reason + ").",
                reference + " olduğu gibi bırakıldı: gizli \"" + *key +
                    "\" değişkeninin değeri bilinmiyor (" + reason + ").");
}

void QuillerViewModel::copyCodeSnippet() {
    const std::string label(rawValue(m_snippetLanguage));
    m_ports.clipboard->setText(generatedCodeSnippet());
    if (const std::optional<std::string> note = codeSnippetNote()) {
        showToast(text("Copied " + label + ". ", label + " kopyalandı. ") + *note,
                  ToastKind::error);
        return;
    }
    showToast(text("Copied " + label + ".", label + " kopyalandı."), ToastKind::info);
}

void QuillerViewModel::copyResponseBody() {
    if (!m_latestResponse)
        return;
    if (m_reads->copyWhenRead())
        return;
    const std::optional<std::string> result = jsonPathResult();
    copyText(result ? *result : m_latestResponse->prettyBodyText.str(), "Response");
}

void QuillerViewModel::openURL(const std::string& url) {
    if (!m_ports.urlOpener->open(url))
        showToast(text("Could not open " + url + ".", url + " açılamadı."), ToastKind::error);
}

} // namespace quiller
