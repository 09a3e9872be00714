// Which card and which cameras a command line means: by name or position, by MAC or row, or the
// cameras that failed in the newest recorded job.
#include "console/CliSelect.h"

#include <algorithm>
#include <sstream>

#include "console/CliOutput.h"

int ResolveAdapter(const HostAdapterList& list, const std::string& choice) {
    if (choice.empty())
        return list.selected;
    for (std::size_t i = 0; i < list.adapters.size(); ++i)
        if (list.adapters[i].interfaceName == choice || list.adapters[i].description == choice)
            return static_cast<int>(i);
    // Digits only and short enough that no conversion can overflow.
    if (choice.size() <= 6 && choice.find_first_not_of("0123456789") == std::string::npos) {
        std::size_t position = std::stoul(choice);
        if (position < list.adapters.size())
            return static_cast<int>(position);
    }
    throw UsageError{"no network adapter \"" + choice + "\"; \"flashwell-cli adapters\" lists them"};
}

std::vector<int> ResolveAdapters(const HostAdapterList& cards, const std::string& choice) {
    std::vector<int> chosen;
    if (choice == "all-wired") {
        for (std::size_t i = 0; i < cards.adapters.size(); ++i)
            if (cards.adapters[i].wiredUp && !cards.adapters[i].address.empty())
                chosen.push_back(static_cast<int>(i));
        if (chosen.empty())
            throw UsageError{"--adapter all-wired: no wired network card is up with an IPv4 address"};
        return chosen;
    }
    // None given: the default card alone.
    std::vector<std::string> names;
    std::stringstream list(choice);
    for (std::string item; std::getline(list, item, ',');)
        if (!TrimSpaces(item).empty())
            names.push_back(TrimSpaces(item));
    if (choice.empty())
        names.emplace_back();
    else if (names.empty())
        throw UsageError{"--adapter names no card"};
    for (const std::string& name : names) {
        const int card = ResolveAdapter(cards, name);
        if (card < 0)
            throw UsageError{"no connected network adapter to search on"};
        if (cards.adapters[static_cast<std::size_t>(card)].address.empty())
            throw UsageError{"network adapter \"" + cards.adapters[static_cast<std::size_t>(card)].description +
                             "\" has no IPv4 address"};
        chosen.push_back(card);
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

std::string FailedLastTime(CTarnDlg& dlg, Workflow workflow, std::ostream& err) {
    const HostAdapter* card = dlg.Discovery().ChosenAdapter();
    const std::string cardName = card ? card->interfaceName : "";
    const std::string folder = dlg.Fleet().Records().Folder();
    const auto job = NewestRecordedJob(folder, WorkflowName(workflow), cardName);
    if (job && job->future > 0)
        err << "flashwell-cli: --select failed: " << job->future << (job->future == 1 ? " record ends" : " records end")
            << " more than a minute from now (a clock that was wrong); left out\n";
    if (job && job->damaged > 0)
        err << "flashwell-cli: --select failed: " << job->damaged << (job->damaged == 1 ? " line" : " lines") << " of "
            << job->path << (job->damaged == 1 ? " is" : " are") << " no whole record; skipped\n";
    if (!job)
        throw UsageError{std::string("--select failed: no ") + WorkflowName(workflow) + " on " + cardName +
                         " is recorded in " + (folder.empty() ? "a records folder (HOME is not set)" : folder)};
    if (job->failed.empty())
        throw UsageError{std::string("--select failed: no camera failed in the newest ") + WorkflowName(workflow) +
                         " on " + cardName + " (" + job->path + ")"};
    err << "flashwell-cli: --select failed: " << job->failed.size()
        << (job->failed.size() == 1 ? " camera" : " cameras") << " failed in " << job->path << "\n";
    std::string macs;
    for (const std::string& mac : job->failed)
        macs += (macs.empty() ? "" : ",") + mac;
    return macs;
}

std::vector<int> ResolveSelection(const std::vector<ListedCamera>& rows, const std::string& select,
                                  std::ostream* missingOk) {
    std::vector<int> chosen;
    if (select == "all") {
        for (std::size_t r = 0; r < rows.size(); ++r)
            chosen.push_back(static_cast<int>(r));
        return chosen;
    }
    std::stringstream list(select);
    std::string item;
    while (std::getline(list, item, ',')) {
        item = TrimSpaces(item);
        int found = -1;
        Mac mac;
        if (ParseMacArgument(item, mac)) {
            const auto it = std::find_if(rows.begin(), rows.end(),
                                         [&](const ListedCamera& camera) { return camera.row.mac() == mac; });
            found = it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
        } else if (!item.empty() && item.size() <= 6 && item.find_first_not_of("0123456789") == std::string::npos) {
            std::size_t r = std::stoul(item);
            if (r < rows.size())
                found = static_cast<int>(r);
        }
        if (found < 0 && missingOk) {
            *missingOk << "flashwell-cli: " << item << " did not answer the search; it is left out\n";
            continue;
        }
        if (found < 0)
            throw UsageError{"no camera \"" + item + "\" in the list (give MAC addresses or row numbers)"};
        chosen.push_back(found);
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}
