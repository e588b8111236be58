// light_nofog.fx: the arc shot's ribbon (and other glowing strokes): its
// texture (tex0) times the vertex colour added onto what is behind it, so
// it shines and never darkens; unlit and never fogged, so a far arc keeps
// its colour. Tested against the depth without writing it; both faces
// drawn, since the ribbon turns to face the camera.

float time;
texture tex0;

technique Glow
{
    pass P0
    {
        Lighting = false;
        FogEnable = false;
        ZEnable = true;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        AlphaTestEnable = false;

        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0] = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1] = Disable;
        AlphaOp[1] = Disable;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = None;
        AddressU[0] = Wrap;
        AddressV[0] = Clamp;
    }
}
