/*
 * Places a new player control at 0, 0, sized 253 x 30.
 */
#include "MediaPlayer.h"

TMediaPlayer::TMediaPlayer(TComponent* AOwner) : TControl(AOwner)
{
    SetBounds(0, 0, 253, 30);
}
