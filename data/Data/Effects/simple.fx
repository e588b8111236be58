// simple.fx: the engine's plain material. The first texture times the vertex
// colour, lit by the device's lights (the vertex colour is the diffuse and
// ambient material) and fogged by the device's fog settings.
// It also stands in for any effect file that cannot be read.

float time;
texture tex0;

technique Textured
{
    pass P0
    {
        Lighting = true;
        DiffuseMaterialSource = Color1;
        AmbientMaterialSource = Color1;
        ZEnable = true;
        ZWriteEnable = true;
        AlphaBlendEnable = false;
        CullMode = CCW;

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
        MipFilter[0] = Linear;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
    }
}
