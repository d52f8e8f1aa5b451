#pragma once

/** Makes writes fail with an error instead of killing the process: a write to a closed pipe
    (SIGPIPE) and a write past the file-size limit (SIGXFSZ), which the writers then handle as a
    full disk. Called once at start-up, before any thread is started.
*/
void ignoreWriteFailureSignals();
