/* Journal and scripted results shared by the stand-ins. Everything lives under /etc/standin,
 * which only the test sandbox creates: outside it the stand-ins record nothing and answer 0. */
#ifndef STANDIN_JOURNAL_H
#define STANDIN_JOURNAL_H

/* Appends one line to /etc/standin/<journal>. */
void standin_record(const char* journal, const char* line);

/* The result scripted for `function` in /etc/standin/<results> (lines "<function> <int>"); 0
 * when the file or the line is missing. */
int standin_result(const char* results, const char* function);

/* When /etc/standin/<function>.hold exists, creates /etc/standin/<function>.held and waits until
 * the hold file is removed: how a test stops a process in the middle of an edit. */
void standin_pause(const char* function);

#endif
