#pragma once
// The program entry, and the way the host starts it as a DOS process.

int viewerMain(int argc, char* argv[]);       // returns the exit code
int runViewerProgram(int argc, char* argv[]); // start-up and exit of the run-time around viewerMain
