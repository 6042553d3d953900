#pragma once

class QObject;
class VideoPlayer;

// The program's video player, from the media library beside the program, loaded on the
// first call. When the library cannot be loaded the player fails on initialising, so
// the media view shows its error instead of a video.
VideoPlayer* makeSystemVideoPlayer(QObject* parent);
