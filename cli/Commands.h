// The taons-cli commands; each takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

int RunCommand(const std::vector<std::string>& args);
int PlotCommand(const std::vector<std::string>& args);
int MovieCommand(const std::vector<std::string>& args);
int ListCommand(const std::vector<std::string>& args);
int DumpCommand(const std::vector<std::string>& args);
int ExamplesCommand(const std::vector<std::string>& args);
int BatchCommand(const std::vector<std::string>& args);
int SeekCommand(const std::vector<std::string>& args);
int InfoCommand(const std::vector<std::string>& args);
int ExportCommand(const std::vector<std::string>& args);

// One command of taons-cli: its name, what runs it and its lines of the usage, from
// "  taons-cli NAME ..." to the end of what it does. --help prints them in the table's order.
struct CliCommand {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  const char* usage;
};

// Every command, in CommandTable.cpp: a new command is one entry there.
const std::vector<CliCommand>& CliCommands();
// The command of that name, or null.
const CliCommand* FindCliCommand(const std::string& name);
