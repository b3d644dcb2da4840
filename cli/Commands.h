// The taons-cli commands; each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

int RunCommand(const std::vector<std::string>& args);
int PlotCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int DumpCommand(const std::vector<std::string>& args);
int ExamplesCommand(const std::vector<std::string>& args);
int BatchCommand(const std::vector<std::string>& args);
int SeekCommand(const std::vector<std::string>& args);
