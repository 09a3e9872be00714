#include "console/CliOutput.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/Csv.h"
#include "app/Language.h"
#include "console/EventStream.h"
#include "util/Utf8.h"

namespace {

nlohmann::json adapterJson(const HostAdapter& a, int position) {
    return {{"position", position}, {"description", a.description}, {"address", a.address}};
}

// Names and descriptions are not always valid UTF-8; bad bytes become U+FFFD instead of failing.
std::string dumpJson(const nlohmann::json& j) {
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The Card column: an interface name is at most 15 characters.
constexpr std::size_t kCardWidth = 17;

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

const char* PlanName(Plan plan) {
    switch (plan) {
    case Plan::Flash:
        return "flash";
    case Plan::Current:
        return "current";
    case Plan::ModelMismatch:
        return "model-mismatch";
    case Plan::Wifi:
        return "wifi";
    case Plan::Unauthorized:
        return "unauthorized";
    case Plan::Unreachable:
        return "unreachable";
    }
    return "unreachable";
}

Plan PlanOf(const std::optional<CameraOutcome>& outcome) {
    switch (outcome ? outcome->kind : OutcomeKind::Pending) {
    case OutcomeKind::WouldFlash:
        return Plan::Flash;
    case OutcomeKind::AlreadyCurrent:
        return Plan::Current;
    case OutcomeKind::ModelMismatch:
        return Plan::ModelMismatch;
    case OutcomeKind::WifiInterface:
        return Plan::Wifi;
    case OutcomeKind::Unauthorized:
        return Plan::Unauthorized;
    default:
        return Plan::Unreachable;
    }
}

int PrintAdapters(const HostAdapterList& list, const Options& o, std::ostream& out) {
    if (o.json) {
        nlohmann::json all = nlohmann::json::array();
        for (std::size_t i = 0; i < list.adapters.size(); ++i) {
            auto entry = adapterJson(list.adapters[i], static_cast<int>(i));
            entry["default"] = static_cast<int>(i) == list.selected;
            all.push_back(entry);
        }
        out << dumpJson({{"adapters", all}}) << "\n";
        return kExitOk;
    }
    out << PadToColumns("Pos", 5) << PadToColumns("Network Card", 32) << PadToColumns("Address", 17) << "Default\n";
    for (std::size_t i = 0; i < list.adapters.size(); ++i) {
        const HostAdapter& a = list.adapters[i];
        out << PadToColumns(std::to_string(i), 5) << PadToColumns(Printable(a.description), 32)
            << PadToColumns(a.address.empty() ? "-" : a.address, 17)
            << (static_cast<int>(i) == list.selected ? "*" : "") << "\n";
    }
    if (list.adapters.empty())
        out << "(no connected network adapter)\n";
    return kExitOk;
}

std::string CardName(const CTarnDlg& card) {
    const HostAdapter* a = card.Discovery().ChosenAdapter();
    return a ? a->interfaceName : std::string();
}

RunListing ListCameras(const std::vector<CTarnDlg*>& cards) {
    RunListing listing;
    std::map<Mac, std::size_t> at;
    std::map<Mac, std::vector<std::string>> seenOn;
    for (CTarnDlg* card : cards)
        for (ListRow& row : card->Discovery().List().Rows()) {
            seenOn[row.mac()].push_back(CardName(*card));
            auto [it, first] = at.emplace(row.mac(), listing.rows.size());
            if (first)
                listing.rows.push_back({std::move(row), card});
            else if (row.listedAt < listing.rows[it->second].row.listedAt)
                listing.rows[it->second] = {std::move(row), card};
        }
    // Over several cards Idx is the row's place in the run's list, which --select counts.
    if (cards.size() > 1)
        for (std::size_t r = 0; r < listing.rows.size(); ++r)
            listing.rows[r].row.device.rowIndex = static_cast<std::int32_t>(r);
    for (const ListedCamera& camera : listing.rows) {
        const std::vector<std::string>& on = seenOn[camera.row.mac()];
        if (on.size() < 2)
            continue;
        std::string others;
        for (const std::string& name : on)
            if (name != CardName(*camera.card))
                others += (others.empty() ? "" : ", ") + name;
        listing.doubles.emplace(
            camera.row.mac(),
            Text("Console",
                 QT_TRANSLATE_NOOP("Console", "%1 (%2) answered on %3 as well: listed once, on %4, whose reply came "
                                              "first (a loop between the cards' switches?)"),
                 {Printable(CellText(camera.row, 1)), CellText(camera.row, 3), others, CardName(*camera.card)}));
    }
    return listing;
}

bool PrintDevices(const std::vector<CTarnDlg*>& cards, const Options& o, std::ostream& out,
                  const Text::Translate& translate, const std::vector<Mac>* planned, EventStream* events) {
    const std::vector<ListedCamera> rows = ListCameras(cards).rows;
    bool anyFailed = false;
    for (const ListedCamera& camera : rows)
        anyFailed = anyFailed || camera.row.Failed();
    auto isPlanned = [&](std::size_t r) {
        return planned && std::find(planned->begin(), planned->end(), rows[r].row.mac()) != planned->end();
    };
    // A camera left away from home is no clean success, whatever its Status says of its work.
    auto awayAt = [&](const ListedCamera& camera) -> std::optional<std::string> {
        const auto outcome = camera.card->Fleet().Outcome(camera.row.mac());
        return outcome ? outcome->leftAt : std::nullopt;
    };
    // A search did nothing to any camera: the start-up's homecoming says for itself who is away.
    if (o.workflow.has_value())
        for (const ListedCamera& camera : rows)
            anyFailed = anyFailed || awayAt(camera).has_value();
    if (o.json || events) {
        nlohmann::json devices = nlohmann::json::array();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const ListRow& row = rows[r].row;
            CTarnDlg& card = *rows[r].card;
            nlohmann::json d = {{"idx", CellText(row, 0)}, {"name", CellText(row, 1)},       {"ip", CellText(row, 2)},
                                {"mac", CellText(row, 3)}, {"status", row.status.English()}, {"failed", row.Failed()},
                                {"card", CardName(card)}};
            const auto away = awayAt(rows[r]);
            d["away"] = away ? nlohmann::json(*away) : nlohmann::json(nullptr);
            if (planned) {
                auto known = card.Fleet().Facts(row.mac());
                d["plan"] = isPlanned(r) ? nlohmann::json(PlanName(PlanOf(card.Fleet().Outcome(row.mac()))))
                                         : nlohmann::json(nullptr);
                d["model"] = known ? nlohmann::json(known->model) : nlohmann::json(nullptr);
                d["version"] = known ? nlohmann::json(known->version) : nlohmann::json(nullptr);
            }
            devices.push_back(d);
        }
        nlohmann::json adapter = nullptr;
        nlohmann::json adapters = nlohmann::json::array();
        for (const CTarnDlg* card : cards)
            if (const HostAdapter* a = card->Discovery().ChosenAdapter())
                adapters.push_back(adapterJson(*a, card->Discovery().AdapterIndex()));
        if (!adapters.empty())
            adapter = adapters.front();
        nlohmann::json document = {{"adapter", adapter}, {"devices", devices}};
        // The first card stays "adapter", where scripts of one card look for it.
        if (cards.size() > 1)
            document["adapters"] = adapters;
        if (events)
            events->Summary(document);
        else
            out << dumpJson(document) << "\n";
        return anyFailed;
    }
    // With several cards, each row's card goes before its Status.
    const bool cardColumn = cards.size() > 1;
    static const std::size_t widths[] = {6, 20, 17, 19, 0};
    std::string header;
    for (int c = 0; c < kColumnCount; ++c) {
        if (c == StatusColumn && cardColumn)
            header += PadToColumns(Text("Console", QT_TRANSLATE_NOOP("Console", "Card")).In(translate), kCardWidth);
        header += c < 4 ? PadToColumns(ColumnTitle(c).In(translate), widths[c]) : ColumnTitle(c).In(translate);
    }
    out << header << "\n";
    // Names and the rest came from the network: no control character reaches the terminal.
    for (const ListedCamera& camera : rows) {
        const ListRow& row = camera.row;
        std::string line;
        for (int c = 0; c < 4; ++c)
            line += PadToColumns(Printable(CellText(row, c)), widths[c]);
        if (cardColumn)
            line += PadToColumns(Printable(CardName(*camera.card)), kCardWidth);
        const std::string said = row.status.In(translate);
        const std::string failed = Text("Console", QT_TRANSLATE_NOOP("Console", "[failed]")).In(translate);
        line += Printable(said) + (row.Failed() ? (said.empty() ? failed : " " + failed) : "");
        if (const auto away = awayAt(camera))
            line += " " + Text("Console", QT_TRANSLATE_NOOP("Console", "[still away at %1]"), {*away}).In(translate);
        // A row with an empty Status ends at its MAC address, without the padding after it.
        out << line.erase(line.find_last_not_of(' ') + 1) << "\n";
    }
    std::string described;
    for (const CTarnDlg* card : cards)
        if (const HostAdapter* a = card->Discovery().ChosenAdapter())
            described += (described.empty() ? "" : ", ") + Printable(a->description);
    const Text card =
        !described.empty() ? Text(described) : Text("Console", QT_TRANSLATE_NOOP("Console", "no adapter"));
    const Text count = rows.size() == 1 ? Text("Console", QT_TRANSLATE_NOOP("Console", "1 camera on %1"), {card})
                                        : Text("Console", QT_TRANSLATE_NOOP("Console", "%1 cameras on %2"),
                                               {std::to_string(rows.size()), card});
    out << count.In(translate) << "\n";
    return anyFailed;
}

bool ReportNameValid(const std::string& path) {
    return endsWith(path, ".json") || endsWith(path, ".csv");
}

void WriteReport(const std::string& path, const std::vector<CameraRecord>& records) {
    std::string text;
    if (endsWith(path, ".csv")) {
        std::vector<std::optional<std::string>> header(RecordFields().begin(), RecordFields().end());
        text = CsvLine(header);
        for (const CameraRecord& r : records)
            text += RecordCsv(r);
    } else {
        text = "[";
        for (std::size_t i = 0; i < records.size(); ++i)
            text += (i == 0 ? "\n  " : ",\n  ") + RecordJson(records[i]);
        text += records.empty() ? "]\n" : "\n]\n";
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (file.fail())
        throw UsageError{"cannot write the report \"" + path + "\""};
}
