// The fixed texts brelt prints on its console (the terminal on standard
// output) for the help and version switches, and the key wait that ends each
// console run.
#pragma once

void PrintCredits();
void PrintUsage();
void PrintHelp();
void PrintVersion();
// Prints the key prompt and waits for one key.
void WaitForAnyKey();
