headerBegin
 numSoundPads 3
 numSwitchPads 1
 numSwitch2SoundLinks 1
 numSwitch2SwitchLinks 0
headerEnd
soundPadBegin
 extref 1
 room 1
 sound 1
 env 0 0 0 0 0
 pitch 1
 pos 5 0 5
 rect 0 0 0 0
 floor -1
 roof 3
 radius 2
 roty 0
 falloff 3
 falloffxz 0 0 0 0
 minvol 0
 maxvol 100
 flags 0
env 40000 -1e30 2147483648 -7 nan
soundPadEnd
soundPadBegin
 extref 2
 room 3
 sound 1
 env 0 0 0 0 0
 pitch 1
 pos 25 1 5
 rect -3 3 -2 2
 floor -1
 roof 3
 radius 0
 roty 90
 falloff 1
 falloffxz 0 0 0 0
 minvol 0
 maxvol 100
 flags 4
soundPadEnd
soundPadBegin
 extref 3
 room 4
 sound 1
 env 0 0 0 0 0
 pitch 1
 pos 35 1 5
 rect 0 0 0 0
 floor -1
 roof 3
 radius 4
 roty 0
 falloff 1
 falloffxz 0 0 0 0
 minvol 0
 maxvol 100
 flags 0
soundPadEnd
switchPadBegin
 extref 1
 room 3
 pos 30 1 5
 floor -1
 roof 3
 radius 1.5
 roty 90
switchPadEnd
switch2SoundLinkBegin
 switchref 1
 soundref 3
switch2SoundLinkEnd
