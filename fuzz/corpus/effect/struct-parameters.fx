struct S { float a; float3 b; };
S gS;
uniform extern S gT;
