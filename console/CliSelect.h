#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/TarnDlg.h"
#include "console/CliOptions.h"
#include "console/CliOutput.h"

// NAME is an interface name or a description; a plain number is a list position. A usage error
// names a card that is not there.
int ResolveAdapter(const HostAdapterList& list, const std::string& choice);
// Several cards: NAMEs or positions separated by commas, or "all-wired", every card that is no
// wireless one and is up with carrier and an IPv4 address. In list order, each once; a usage
// error for a card that is not there or has no IPv4 address.
std::vector<int> ResolveAdapters(const HostAdapterList& list, const std::string& choice);
// The cameras that ended failed in the newest job of the workflow on the card, as MAC addresses
// separated by commas; a usage error when there is no such job or none of its cameras failed.
std::string FailedLastTime(CTarnDlg& dlg, Workflow workflow, std::ostream& err);
// "all", or MAC addresses and row numbers separated by commas. With missingOk, a MAC address that
// no camera of the list has is said on standard error and left out.
// Row numbers count in the run's list, over every card.
std::vector<int> ResolveSelection(const std::vector<ListedCamera>& rows, const std::string& select,
                                  std::ostream* missingOk = nullptr);
