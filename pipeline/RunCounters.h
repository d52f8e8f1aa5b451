#pragma once

/** What a processing run did, counted per outcome; the run summary prints all but outputsWritten,
    which goes to the finished callback.
*/
struct RunCounters
{
    int convertedToMono = 0;       // dual-mono stereo files made mono
    int pairsJoined = 0;           // L/R mono pairs joined
    int silentSideConverted = 0;   // one-sided stereo files made mono
    int pannedMonoConverted = 0;   // panned-mono stereo files made mono
    int filesRewritten = 0;        // outputs written by a rewrite, a conversion or a join
    int monoCopied = 0;            // mono files copied
    int stereoCopied = 0;          // stereo files copied
    int emptySkipped = 0;
    int duplicatesSkipped = 0;
    int multiChannelSkipped = 0;   // files of neither 1 nor 2 channels
    int errors = 0;                // read failures and failed actions
    int outputsWritten = 0;        // outputs published
};
