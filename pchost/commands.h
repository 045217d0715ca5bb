// The pchost commands, one routine each: argv[0] is the command word.
#pragma once

int pchost_init(int argc, char** argv);
int pchost_run(int argc, char** argv);
int pchost_set(int argc, char** argv);
int pchost_list(int argc, char** argv);
int pchost_show(int argc, char** argv);
int pchost_ff(int argc, char** argv);
int pchost_view(int argc, char** argv);
int pchost_plot(int argc, char** argv);
int pchost_import(int argc, char** argv);
int pchost_export(int argc, char** argv);
