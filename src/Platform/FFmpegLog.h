#pragma once

// FFmpeg reports failures on its own log; ours give none instead, so its log is switched off
// once, before the first file is opened through it.
void quietFFmpegLog();
